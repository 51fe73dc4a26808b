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
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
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

// A misspelt name is within two letters of the one meant.
constexpr std::size_t misspelt_letters = 2;

std::size_t length_apart(std::string_view a, std::string_view b)
{
    return a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
}

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The words of a name in lower case: runs of letters, runs of digits and single marks, parted
// by spaces and underscores and where letters meet digits, so "Keypad 1", "keypad_1" and
// "Keypad1" have the same words.
std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '_') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (is_letter(c))
            while (end < text.size() && is_letter(text[end]))
                ++end;
        else if (is_digit(c))
            while (end < text.size() && is_digit(text[end]))
                ++end;
        std::string word(text.substr(i, end - i));
        for (char &letter : word)
            letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        words.push_back(std::move(word));
        i = end;
    }
    return words;
}

// Word a of a key stands for word b of a name: the same word, or a word of letters shortened
// to its first letter and some of the others in order ("kp" for keypad, "esc" for escape).
bool shortens(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    if (a.empty() || !is_letter(a[0]) || !is_letter(b[0]) || a[0] != b[0] || a.size() > b.size())
        return false;
    std::size_t j = 1;
    for (std::size_t i = 1; i < a.size(); ++i, ++j) {
        while (j < b.size() && b[j] != a[i])
            ++j;
        if (j == b.size())
            return false;
    }
    return true;
}

bool shortens(const std::vector<std::string> &key, const std::vector<std::string> &name)
{
    if (key.empty() || key.size() != name.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (!shortens(key[i], name[i]))
            return false;
    return true;
}

// The key is one of the parts that an underscore joins in the name ("patch" of paths_patch).
// Only joined names have parts: the words of a key's name ("Keypad Enter") name another key.
bool is_one_part_of(std::string_view key, std::string_view name)
{
    if (key.empty() || name.find('_') == std::string_view::npos)
        return false;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('_', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.size() == key.size() &&
            std::equal(part.begin(), part.end(), key.begin(), same_letter))
            return true;
        start = end + 1;
    }
    return false;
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
        std::string place; // spelt out at the first line that needs it
        for (const member &m : members)
            if (m.count > 1) {
                if (place.empty())
                    place = where();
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
    // How near a name is, the lower the nearer: its words shortened one by one, the one part of
    // a joined name, or a slip of the pen; a tie goes to the fewer letters apart.
    enum { shortened, one_part, misspelt, far_off };
    const std::vector<std::string> key_words = words_of(key);
    const char *best = nullptr;
    int best_rank = far_off;
    std::size_t best_distance = 0;
    for (const char *name : names) {
        int rank = far_off;
        if (shortens(key_words, words_of(name)))
            rank = shortened;
        else if (is_one_part_of(key, name))
            rank = one_part;
        else if (length_apart(key, name) <= misspelt_letters &&
                 spelling_distance(key, name) <= misspelt_letters)
            rank = misspelt;
        if (rank == far_off || rank > best_rank)
            continue;
        const std::size_t distance = spelling_distance(key, name);
        if (rank < best_rank || distance < best_distance) {
            best = name;
            best_rank = rank;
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
    // A short list is said whole; a long one is in docs/configuration.md.
    std::string members;
    for (std::size_t i = 0; i < names.size(); ++i)
        members += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    const std::string holds = names.size() > 4
                                  ? "docs/configuration.md lists them"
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
