#include "frontend_fixtures.h"

#include "testdata.h"

#include <filesystem>
#include <fstream>
#include <sstream>

scratch_folder::scratch_folder() : previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path());
}

scratch_folder::~scratch_folder()
{
    std::filesystem::current_path(previous_);
    // A test may leave the folder read-only; the folder's record removes it next.
    std::error_code ignored;
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all, ignored);
}

void scratch_folder::write(const std::string &name, const std::string &content) const
{
    std::ofstream(path() + "/" + name, std::ios::binary) << content;
}

std::string scratch_folder::read(const std::string &name) const
{
    std::ifstream in(path() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fake_message_box *fake_message_box::current_ = nullptr;

fake_message_box::fake_message_box(std::vector<int> answers)
    : answers_(std::move(answers)), previous_(message_box_show)
{
    current_ = this;
    message_box_show = show;
}

fake_message_box::~fake_message_box()
{
    message_box_show = previous_;
    current_ = nullptr;
}

std::vector<std::string> fake_message_box::titles() const
{
    std::vector<std::string> out;
    for (const recorded_box &b : boxes)
        out.push_back(b.title);
    return out;
}

int fake_message_box::show(const char *title, const char *text, message_buttons buttons,
                           message_icon icon)
{
    fake_message_box &self = *current_;
    self.boxes.push_back({title, text, buttons, icon});
    const std::size_t n = self.boxes.size() - 1;
    return n < self.answers_.size() ? self.answers_[n] : 1;
}

std::string homebrew_rom(const char *name)
{
    const std::string relative = std::string("roms/") + name;
    return testdata_exists(relative) ? testdata_path(relative) : std::string();
}
