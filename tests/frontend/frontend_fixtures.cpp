/*
 * Gives the frontend tests a working folder, scripted message boxes, a quiet way to run the player
 * and control over when backup saves proceed. The folder and the box each swap a process-wide
 * setting on construction and put the old one back on destruction. The save hold works through two
 * hooks sharing one mutex-guarded record: one counts and blocks a save, and release() or the other
 * lets it go.
 */
#include "frontend_fixtures.h"

#include "app.h"
#include "backup_files.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

scratch_folder::scratch_folder() : previous_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path());
}

scratch_folder::~scratch_folder()
{
    // folder_ is destroyed only after this body, so the process has left the folder before it is
    // removed.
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
    // A file that cannot be opened inserts nothing, so the result is an empty string.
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
    // Index of the box just recorded: with answers {0, 0} the first two boxes return 0 and a third
    // returns 1.
    const std::size_t n = self.boxes.size() - 1;
    return n < self.answers_.size() ? self.answers_[n] : 1;
}

int run_app(std::vector<std::string> args)
{
    // Goes in before any pointer is taken, because the insertion moves the strings argv will point
    // into.
    args.insert(args.begin(), "krvx-panorama");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int status = app_main(static_cast<int>(args.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return status;
}

std::string homebrew_rom(const char *name)
{
    const std::string relative = std::string("roms/") + name;
    return testdata_exists(relative) ? testdata_path(relative) : std::string();
}

namespace {

struct backup_hold_state {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id owner;
    int taken = 0;
    bool on_own_thread = false;
    bool waited = false;
    bool released = false;
};
backup_hold_state backup_hold;

void hold_worker_save()
{
    std::unique_lock<std::mutex> hold(backup_hold.lock);
    ++backup_hold.taken;
    backup_hold.changed.notify_all();
    // Waiting here would block the thread that made the record, so its save is only noted.
    if (std::this_thread::get_id() == backup_hold.owner) {
        backup_hold.on_own_thread = true;
        return;
    }
    // released stays true until the next record is made, so later saves pass straight through.
    backup_hold.changed.wait(hold, [] { return backup_hold.released; });
}

void release_on_wait()
{
    std::lock_guard<std::mutex> hold(backup_hold.lock);
    // Without the release, the waiter would wait for a save that is itself blocked in
    // hold_worker_save.
    backup_hold.waited = true;
    backup_hold.released = true;
    backup_hold.changed.notify_all();
}

} // namespace

held_backup_save::held_backup_save()
{
    // An earlier save ends before the record is reset, and the hooks go in last, so it cannot
    // disturb the new counts.
    app_wait_for_backup_save();
    {
        std::lock_guard<std::mutex> hold(backup_hold.lock);
        backup_hold.owner = std::this_thread::get_id();
        backup_hold.taken = 0;
        backup_hold.on_own_thread = backup_hold.waited = backup_hold.released = false;
    }
    backup_worker_hook = hold_worker_save;
    backup_wait_hook = release_on_wait;
}

held_backup_save::~held_backup_save()
{
    // Released first, since waiting for a worker still blocked in the hook would never return.
    release();
    app_wait_for_backup_save();
    backup_worker_hook = nullptr;
    backup_wait_hook = nullptr;
}

void held_backup_save::wait_until_taken(int saves) const
{
    std::unique_lock<std::mutex> hold(backup_hold.lock);
    backup_hold.changed.wait(hold, [saves] { return backup_hold.taken >= saves; });
}

int held_backup_save::taken() const
{
    std::lock_guard<std::mutex> hold(backup_hold.lock);
    return backup_hold.taken;
}

bool held_backup_save::taken_on_own_thread() const
{
    std::lock_guard<std::mutex> hold(backup_hold.lock);
    return backup_hold.on_own_thread;
}

bool held_backup_save::waited() const
{
    std::lock_guard<std::mutex> hold(backup_hold.lock);
    return backup_hold.waited;
}

void held_backup_save::release()
{
    std::lock_guard<std::mutex> hold(backup_hold.lock);
    backup_hold.released = true;
    backup_hold.changed.notify_all();
}
