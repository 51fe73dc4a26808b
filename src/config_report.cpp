// The report lines of the configuration (config_report.h).
#include "config_report.h"

#include "config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool same_letter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Letters put in, left out, changed or swapped between a and b (the optimal string alignment
// distance, case counting none), to name the option a misspelt key means. Three rows of the
// table are enough, so a long key costs time in proportion to its length and no more room.
std::size_t spelling_distance(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        last[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            row[j] = std::min({last[j] + 1, row[j - 1] + 1,
                               last[j - 1] + !same_letter(a[i - 1], b[j - 1])});
            if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) &&
                same_letter(a[i - 2], b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[m];
}

// jansson keeps the last of two members of one name and drops the first without a word; this
// walk over the text it has parsed names every such member. The text is valid JSON, so the walk
// only steps over it, and stops short at anything else. Its work is linear in the text: each
// name is read once, and the place of an object is spelt out only for a line that names it.
class duplicate_scan {
public:
    explicit duplicate_scan(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}
    void run() { value(); }

private:
    // jansson's own limit: no text it has parsed nests deeper.
    static constexpr int max_depth = 2048;
    // One step from the file's object to the value being read: a member's name, or an index
    // into a list when name is null.
    struct step {
        const std::string *name;
        std::size_t index;
    };
    const char *p_, *end_;
    int line_ = 1;
    int depth_ = 0;
    std::vector<step> path_;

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
        if (written.size() >= 2 && written.find('\\') == std::string_view::npos)
            return std::string(written.substr(1, written.size() - 2));
        json_t *decoded = json_loadb(written.data(), written.size(), JSON_DECODE_ANY, nullptr);
        const char *text = json_string_value(decoded);
        std::string result = text ? text : std::string(written);
        json_decref(decoded);
        return result;
    }

    // "rom.paths[0]": the place of the value being read, "" for the file's own object.
    std::string where() const
    {
        std::string text;
        for (const step &s : path_) {
            if (!s.name)
                text += "[" + std::to_string(s.index) + "]";
            else if (text.empty())
                text += *s.name;
            else
                text += "." + *s.name;
        }
        return text;
    }

    void value()
    {
        blank();
        if (p_ >= end_ || ++depth_ > max_depth) {
            p_ = end_;
            return;
        }
        if (at('{')) {
            object();
        } else if (at('[')) {
            path_.push_back({nullptr, 0});
            for (; !at(']') && p_ < end_; ++path_.back().index) {
                value();
                at(',');
            }
            path_.pop_back();
        } else if (*p_ == '"') {
            string();
        } else {
            const char *start = p_;
            while (p_ < end_ && !std::strchr(",]} \t\r\n", *p_))
                ++p_;
            if (p_ == start) // a stray ',', ']' or '}', which no parsed text holds
                p_ = end_;
        }
        --depth_;
    }

    void object()
    {
        struct member {
            const std::string *name; // the map's key, which stays where it is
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
            path_.push_back({&name, 0});
            value();
            path_.pop_back();
            at(',');
            const auto [seen, first] = index_of.try_emplace(std::move(name), members.size());
            if (first) {
                members.push_back({&seen->first, 1, line});
            } else {
                ++members[seen->second].count;
                members[seen->second].last_line = line;
            }
        }
        for (const member &m : members)
            if (m.count > 1) {
                const std::string place = where();
                std::fprintf(stderr,
                             "%s: \"%s\" is written %s %s; only the last, on line %d, is "
                             "read\n",
                             config_file, m.name->c_str(),
                             m.count == 2 ? "twice" : (std::to_string(m.count) + " times").c_str(),
                             place.empty() ? "at the top level" : ("in " + place).c_str(),
                             m.last_line);
            }
    }
};

} // namespace

void config_report_repeated_members(std::string_view text) { duplicate_scan(text).run(); }

const char *config_nearest_name(const char *key, std::span<const char *const> names)
{
    const char *best = nullptr;
    std::size_t best_distance = 3;
    const std::string_view written = key;
    for (const char *name : names) {
        // The distance is at least the difference of the lengths.
        const std::string_view candidate = name;
        const std::size_t apart = written.size() > candidate.size()
                                      ? written.size() - candidate.size()
                                      : candidate.size() - written.size();
        if (apart >= best_distance)
            continue;
        const std::size_t distance = spelling_distance(written, candidate);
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
