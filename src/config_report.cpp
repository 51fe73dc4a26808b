// The report lines of the configuration (config_report.h).
#include "config_report.h"

#include "config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Letters put in, left out, changed or swapped between a and b (the optimal string alignment
// distance), to name the option a misspelt key means.
std::size_t spelling_distance(const char *a, const char *b)
{
    const std::size_t n = std::strlen(a), m = std::strlen(b);
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + !same});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// jansson keeps the last of two members of one name and drops the first without a word; this
// walk over the text it has parsed names every such member. The text is valid JSON, so the walk
// only steps over it, and stops short at anything else.
class duplicate_scan {
public:
    explicit duplicate_scan(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}
    void run() { value(""); }

private:
    // jansson's own limit: no text it has parsed nests deeper.
    static constexpr int max_depth = 2048;
    const char *p_, *end_;
    int line_ = 1;
    int depth_ = 0;

    void blank()
    {
        for (; p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'); ++p_)
            line_ += *p_ == '\n';
    }

    bool at(char c)
    {
        blank();
        if (p_ >= end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }

    // The string at p_ as written, quotes included.
    std::string_view string()
    {
        const char *start = p_++;
        for (; p_ < end_ && *p_ != '"'; ++p_)
            if (*p_ == '\\' && p_ + 1 < end_)
                ++p_;
        if (p_ < end_)
            ++p_;
        return {start, std::size_t(p_ - start)};
    }

    // The key at p_ as jansson reads it, escapes decoded.
    std::string key()
    {
        const std::string_view written = string();
        json_t *decoded = json_loadb(written.data(), written.size(), JSON_DECODE_ANY, nullptr);
        const char *text = json_string_value(decoded);
        std::string result = text ? text : std::string(written);
        json_decref(decoded);
        return result;
    }

    void value(const std::string &where)
    {
        blank();
        if (p_ >= end_ || ++depth_ > max_depth) {
            p_ = end_;
            return;
        }
        if (at('{'))
            object(where);
        else if (at('['))
            for (int index = 0; !at(']') && p_ < end_; ++index) {
                value(where + "[" + std::to_string(index) + "]");
                at(',');
            }
        else if (*p_ == '"')
            string();
        else {
            const char *start = p_;
            while (p_ < end_ && !std::strchr(",]} \t\r\n", *p_))
                ++p_;
            if (p_ == start) // a stray ',', ']' or '}', which no parsed text holds
                p_ = end_;
        }
        --depth_;
    }

    void object(const std::string &where)
    {
        struct member {
            std::string name;
            int count, last_line;
        };
        std::vector<member> members; // in the file's order
        std::unordered_map<std::string, std::size_t> index_of;
        while (!at('}') && p_ < end_) {
            if (*p_ != '"') {
                p_ = end_;
                break;
            }
            const int line = line_;
            std::string name = key();
            at(':');
            value(where.empty() ? name : where + "." + name);
            at(',');
            const auto [seen, first] = index_of.try_emplace(name, members.size());
            if (first) {
                members.push_back({std::move(name), 1, line});
            } else {
                ++members[seen->second].count;
                members[seen->second].last_line = line;
            }
        }
        for (const member &m : members)
            if (m.count > 1)
                std::fprintf(stderr,
                             "%s: \"%s\" is written %s %s; only the last, on line %d, is "
                             "read\n",
                             config_file, m.name.c_str(),
                             m.count == 2 ? "twice" : (std::to_string(m.count) + " times").c_str(),
                             where.empty() ? "at the top level" : ("in " + where).c_str(),
                             m.last_line);
    }
};

} // namespace

void config_report_repeated_members(std::string_view text) { duplicate_scan(text).run(); }

const char *config_nearest_name(const char *key, std::span<const char *const> names)
{
    const char *best = nullptr;
    std::size_t best_distance = 3;
    for (const char *name : names) {
        const std::size_t distance = spelling_distance(key, name);
        if (distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

std::string config_value_text(const json_t *value)
{
    char *text = json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY);
    std::string result = text ? text : "null";
    std::free(text);
    return result;
}

void config_report_not_an_object(const char *name, const json_t *value, const char *consequence)
{
    std::fprintf(stderr, "%s: %s is %s, not an object; %s\n", config_file, name,
                 config_value_text(value).c_str(), consequence);
}

void config_report_not_a_list(const char *name, const json_t *value, const char *consequence)
{
    const std::string text = config_value_text(value);
    if (json_is_string(value))
        std::fprintf(stderr, "%s: %s is %s, not a list; %s (write [%s])\n", config_file, name,
                     text.c_str(), consequence, text.c_str());
    else
        std::fprintf(stderr, "%s: %s is %s, not a list; %s\n", config_file, name, text.c_str(),
                     consequence);
}

void config_report_unknown_members(const json_t *object, const char *where,
                                   std::span<const char *const> names, const char *noun)
{
    const std::string prefix = *where ? std::string(where) + "." : "";
    // A short list is said whole; a long one is the README's.
    std::string members;
    for (std::size_t i = 0; i < names.size(); ++i)
        members += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    const std::string holds = names.size() > 4
                                  ? "the README's \"Configuration\" lists them"
                                  : std::string(*where ? where : "the file") + " holds " + members;
    const char *key;
    const json_t *member;
    json_object_foreach(const_cast<json_t *>(object), key, member)
    {
        if (std::any_of(names.begin(), names.end(),
                        [key](const char *name) { return std::strcmp(name, key) == 0; }))
            continue;
        if (const char *near = config_nearest_name(key, names))
            std::fprintf(stderr, "%s: %s%s is no %s; did you mean %s?\n", config_file,
                         prefix.c_str(), key, noun, near);
        else
            std::fprintf(stderr, "%s: %s%s is no %s; %s\n", config_file, prefix.c_str(), key, noun,
                         holds.c_str());
    }
}
