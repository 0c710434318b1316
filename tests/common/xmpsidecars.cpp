#include "tests/common/xmpsidecars.h"

const QByteArray kDarktableSidecar = R"(<?xpacket begin="﻿" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
   exif:DateTimeOriginal="2024:05:01 10:11:12"
   xmp:Rating="2"
   xmpMM:DerivedFrom="L1000900.DNG"
   darktable:import_timestamp="63850000000000000"
   darktable:change_timestamp="63850000123000000"
   darktable:xmp_version="5"
   darktable:raw_params="0"
   darktable:auto_presets_applied="1"
   darktable:history_end="3"
   darktable:iop_order_version="4">
   <darktable:masks_history>
    <rdf:Seq>
     <rdf:li
      darktable:mask_num="3"
      darktable:mask_id="1714550000"
      darktable:mask_type="1"
      darktable:mask_name="circle #1"
      darktable:mask_version="6"
      darktable:mask_points="0000a03e0000803e0000803d"
      darktable:mask_nb="1"
      darktable:mask_src="0000000000000000"/>
    </rdf:Seq>
   </darktable:masks_history>
   <darktable:history>
    <rdf:Seq>
     <rdf:li
      darktable:num="0"
      darktable:operation="rawprepare"
      darktable:enabled="1"
      darktable:modversion="1"
      darktable:params="000000000000000000000000"
      darktable:multi_name=""
      darktable:multi_priority="0"
      darktable:blendop_version="11"
      darktable:blendop_params="gz11eJxjYGBgkGAAgRNODGiAEV0AJ2iwh+CRyscOAAdeGQQ="/>
     <rdf:li
      darktable:num="1"
      darktable:operation="exposure"
      darktable:enabled="1"
      darktable:modversion="6"
      darktable:params="0000000000000000000000000000003f"
      darktable:multi_name=""
      darktable:multi_priority="0"
      darktable:blendop_version="11"
      darktable:blendop_params="gz11eJxjYGBgkGAAgRNODGiAEV0AJ2iwh+CRyscOAAdeGQQ="/>
     <rdf:li
      darktable:num="2"
      darktable:operation="retouch"
      darktable:enabled="1"
      darktable:modversion="3"
      darktable:params="gz12eJxjYGBgYGJgYGBkQAAWVlYGBgA="
      darktable:multi_name="spots"
      darktable:multi_priority="1"
      darktable:blendop_version="11"
      darktable:blendop_params="gz11eJxjYGBgkGAAgRNODGiAEV0AJ2iwh+CRyscOAAdeGQQ="/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>street</rdf:li>
     <rdf:li>Berlin</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
                                                                                                    
                                                                                                    
<?xpacket end="w"?>)";

const QByteArray kBareSidecar = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:darktable="http://darktable.sf.net/"
   xmp:Label="Purple"
   darktable:xmp_version="5"/>
 </rdf:RDF>
</x:xmpmeta>
)";

QByteArray darktableSidecarWithHistory(int entries)
{
    // The history's second entry, an exposure, repeated with its number.
    static const QByteArray kEntryStart = "     <rdf:li\n      darktable:num=\"1\"";
    static const QByteArray kHistoryEnd = "    </rdf:Seq>\n   </darktable:history>";
    const qsizetype start = kDarktableSidecar.indexOf(kEntryStart);
    const qsizetype end = kDarktableSidecar.indexOf("     <rdf:li", start + 1);
    const QByteArray entry = kDarktableSidecar.mid(start, end - start);
    QByteArray history;
    for (int num = 3; num < entries; ++num)
        history += QByteArray(entry).replace("darktable:num=\"1\"", "darktable:num=\"" + QByteArray::number(num) + '"');
    QByteArray sidecar = kDarktableSidecar;
    sidecar.insert(sidecar.indexOf(kHistoryEnd), history);
    return sidecar.replace("darktable:history_end=\"3\"",
                           "darktable:history_end=\"" + QByteArray::number(entries) + '"');
}
