// The configuration reader's work on a hostile config.json, counted as the bytes the load takes
// from operator new: every string and list of the reader, its repeated-member scan and its
// report lines comes from there. A load may copy the text a few times, but nothing it does may
// grow with the depth of the nesting or the number of values. The counting replaces the global
// operator new, so this file is an executable of its own.
#include "config.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> counted_bytes{0};

void *allocate(std::size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        counted_bytes.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void *allocate_or_throw(std::size_t size)
{
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t size) { return allocate_or_throw(size); }
void *operator new[](std::size_t size) { return allocate_or_throw(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

// One long key over many values; a chain of objects, each under a long key.
std::string key_over_values(std::size_t key_length, int values)
{
    std::string text = "{\"" + std::string(key_length, 'k') + "\": [";
    for (int i = 0; i < values; ++i)
        text += i ? ",0" : "0";
    return text + "]}";
}

std::string nested_objects(std::size_t key_length, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"" + std::string(key_length, char('a' + i % 26)) + "\": ";
    text += "0";
    return text + std::string(depth, '}');
}

TEST(ConfigLoad, WorkGrowsWithTheTextNotWithItsNestingOrItsValues)
{
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"KeyOverValues", key_over_values(10000, 2000)},
        {"NestedObjects", nested_objects(1000, 100)},
        // Members written twice at every depth: each object's line names its place.
        {"RepeatedAtEveryDepth", [] {
             std::string text;
             for (int i = 0; i < 100; ++i)
                 text += "{\"" + std::string(100, char('a' + i % 26)) + "\": 0, \"" +
                         std::string(100, char('a' + i % 26)) + "\": ";
             return text + "0" + std::string(100, '}');
         }()},
    };
    temp_folder folder("config-work");
    for (const auto &c : cases) {
        const std::string path = folder.file(std::string(c.name) + ".json");
        std::ofstream(path, std::ios::binary) << c.text;
        testing::internal::CaptureStderr();
        counted_bytes = 0;
        counting = true;
        const int loaded = config_load(path.c_str());
        counting = false;
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded, 1) << c.name;
        EXPECT_STREQ(config_file, path.c_str()) << c.name << ": " << said.substr(0, 200);
        // The text read in blocks, its keys kept once or twice, and the lines said.
        const std::size_t bound = 16 * (c.text.size() + said.size()) + 65536;
        EXPECT_LE(counted_bytes.load(), bound)
            << c.name << ": " << c.text.size() << " bytes of text, " << said.size()
            << " bytes said";
    }
}

} // namespace
