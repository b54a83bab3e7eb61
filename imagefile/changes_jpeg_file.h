#pragma once
// Writes a frame's JPEG through the changes-only encoder, with the same
// results and messages as WriteJpegFile.
#include <string>

#include "imagefile/changes_jpeg.h"
#include "imagefile/image_writer.h"

namespace imagefile {

// What a cycle hands the image writer to encode only what changed; the
// report is filled in when the file was written.
struct ChangesJpegInput {
    ChangesJpegEncoder* encoder = nullptr;
    FrameChanges changes;
    ChangesReport report;
};

// kJpegWritten, kJpegNotOpened or kJpegFailed as WriteJpegFile.
int WriteChangesJpegFile(const std::string& imagePath, int quality, const JpegRows& rows, ChangesJpegInput& input,
                         ImageWriteHost& host);

}  // namespace imagefile
