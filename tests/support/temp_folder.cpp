/*
 * Makes the folder with mkdtemp, which replaces the X's in place, and removes the tree on
 * destruction, ignoring errors so that the destructor cannot throw.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

temp_folder::temp_folder(const std::string &name)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("krvx-" + name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

temp_folder::~temp_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
