// A file the frame encoder writes: an OutputFile, which appears whole or not
// at all (kit/display/headless/OutputFile.h).
#pragma once

#include "../headless/OutputFile.h"
#include "FrameEncoder.h"

namespace kit {

class OutputFileTarget final : public EncodedFile {
public:
    // Opens the new file for `path`; false with the reason in `error`.
    bool Open(const std::string& path, std::string* error) { return file_.Open(path, error); }
    // As OutputFile's: Commit() never replaces a file.
    void NeverReplace(std::function<std::string()> another) { file_.NeverReplace(std::move(another)); }
    FILE* Stream() override { return file_.Stream(); }
    bool Commit(std::string* error) override { return file_.Commit(error); }

private:
    OutputFile file_;
};

}  // namespace kit
