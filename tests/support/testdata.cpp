// Reader of the shared reference data: gzip through zlib, JSON through jansson.
#include "testdata.h"

#include <zlib.h>

#include <cstdio>

std::string testdata_path(const std::string &relative)
{
    return std::string(KRVX_TESTDATA_DIR) + "/" + relative;
}

bool testdata_exists(const std::string &relative)
{
    std::FILE *f = std::fopen(testdata_path(relative).c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

std::string testdata_missing(const std::string &relative)
{
    return "reference data missing: " + testdata_path(relative);
}

// Appends chunks of up to 64 KiB until gzread returns 0. out is emptied first and again on
// failure, so partial data never reaches the caller.
bool testdata_read_file(const std::string &path, std::vector<std::uint8_t> &out)
{
    out.clear();
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        int n = gzread(f, chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    // A gzip stream cut short can end with 0 from gzread, not a negative count; gzerror still
    // reports it. It must be asked before gzclose, which frees f.
    int errnum = Z_OK;
    gzerror(f, &errnum);
    if (errnum != Z_OK && errnum != Z_STREAM_END)
        ok = false;
    gzclose(f);
    if (!ok)
        out.clear();
    return ok;
}

json_ptr testdata_load_json(const std::string &path, std::string *error)
{
    std::vector<std::uint8_t> text;
    if (!testdata_read_file(path, text)) {
        if (error)
            *error = "cannot read " + path;
        return nullptr;
    }
    json_error_t err;
    // The text has no terminating zero, so its size is passed along.
    json_t *root = json_loadb(reinterpret_cast<const char *>(text.data()), text.size(), 0, &err);
    if (!root && error)
        *error = path + ":" + std::to_string(err.line) + ": " + err.text;
    return json_ptr(root);
}

// json_object_get lends its reference, so nothing is released here. It returns null for a missing
// key, which json_is_integer rejects, leading to the fallback.
long long json_int(const json_t *object, const char *key, long long fallback)
{
    const json_t *v = json_object_get(object, key);
    return json_is_integer(v) ? json_integer_value(v) : fallback;
}
