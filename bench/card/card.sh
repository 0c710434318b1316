# The card that bench/card/run, bench/card/field and bench/card/coldbytes use, sourced by each:
# FILES distinct camera files written once by the tests' DNG builder (vexamo_compare_corpus),
# M9 and M Monochrom in both byte orders, 8-bit raw data as the cameras write it, each file its
# own scene, about 18 MB each. CARD_DIR=FOLDER keeps it for the next run (made when missing);
# else it goes to $work/card, which the caller makes and removes.
#
#   make_card BIN_DIR FILES   sets card (the folder) and card_files (its DNG files, sorted)
#   drop_card                 drops card_files' pages from the page cache, and no others
make_card() {
    card=${CARD_DIR:-$work/card}
    if [[ ! -d $card ]]; then
        "$1/vexamo_compare_corpus" "$card" $((($2 + 1) / 2)) raw
        # The corpus's PNG of the preview is no camera file: programs opening the folder
        # would show it too.
        rm -f "$card/preview.png"
        sync # pages still to be written cannot be dropped for the cold runs
    fi
    mapfile -t card_files < <(find "$card" -name '*.dng' | LC_ALL=C sort | head -n "$2")
}

drop_card() {
    local file
    for file in "${card_files[@]}"; do dd if="$file" iflag=nocache count=0 status=none; done
}
