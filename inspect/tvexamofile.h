#pragma once

#include "tvexamorecord.h"

class QImage;
class QPixmap;

// The reader record of one opened DNG file as the window and the report use it: the values of
// the reading core and the preview image made from the strip the walk located.
class TVexamoFile : public TVexamoRecord
{
public:
    using TVexamoRecord::TVexamoRecord;
    ~TVexamoFile();

    bool hasPreviewImage() const;
    QPixmap *previewImage() const;

    // Walks the file and, when it is accepted with a preview, makes the preview pixmap.
    bool processFile();

    QPixmap *mPreviewImage = nullptr;

private:
    // The preview pixmap from image, which holds the strip bytes read in its last three
    // quarters (or is null when none were read).
    QPixmap *extractPreviewPic(QImage image) const;
};
