// A folder of its own for the files a test (or a benchmark) writes. CTest runs the tests side
// by side, so a fixed name in /tmp or in the build tree would be shared; mkdtemp's is not.
// The folder and everything in it go when the record does.
#pragma once

#include <string>

class temp_folder {
public:
    // The folder is named krvx-NAME-XXXXXX in the system's temporary folder ($TMPDIR or /tmp).
    explicit temp_folder(const std::string &name);
    ~temp_folder();
    temp_folder(const temp_folder &) = delete;
    temp_folder &operator=(const temp_folder &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
