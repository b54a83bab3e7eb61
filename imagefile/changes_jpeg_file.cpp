#include "imagefile/changes_jpeg_file.h"

#include <cerrno>
#include <cstring>

#include "files/output_file.h"
#include "imagefile/messages.h"

namespace imagefile {

int WriteChangesJpegFile(const std::string& imagePath, int quality, const JpegRows& rows, ChangesJpegInput& input,
                         ImageWriteHost& host) {
    std::string failure, cause;
    {
        // Opened first, as the whole encode does: an unwritable path stops
        // grabbing whatever the frame holds.
        platform::OutputFile file;
        if (!file.Open(imagePath)) {
            int error = errno;
            host.StopGrabbing();
            host.WriteFailed(imagePath, std::strerror(error));
            host.ShowMessage(OpenFailedMessage(imagePath));
            // What the next file starts from is no longer what was published.
            input.encoder->Reset();
            return kJpegNotOpened;
        }
        std::string bytes;
        if (!input.encoder->Encode(rows, quality, input.changes, &bytes, &input.report, &failure)) {
            cause = failure;
        } else {
            try {
                file.Write(bytes.data(), bytes.size());
                file.Close();  // or the previous image stays
                return kJpegWritten;
            } catch (const platform::FileException& e) {
                failure = e.what();
                cause = std::strerror(e.error());
                input.encoder->Reset();
            }
        }
    }
    // Shown once the temporary file is gone.
    host.WriteFailed(imagePath, cause);
    host.ShowMessage(failure);
    return kJpegFailed;
}

}  // namespace imagefile
