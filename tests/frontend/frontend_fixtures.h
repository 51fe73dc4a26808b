// Shared fixtures of the frontend tests: a scratch folder the test works in, and a fake
// message box that records what it shows and answers from a script.
#pragma once

#include "message_box.h"
#include "temp_folder.h"

#include <string>
#include <vector>

// A folder of the test's own (temp_folder) that the test works in until destroyed.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
    const std::string &path() const { return folder_.path(); }
    void write(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const;

private:
    temp_folder folder_{"frontend"};
    std::string previous_;
};

struct recorded_box {
    std::string title;
    std::string text;
    message_buttons buttons;
    message_icon icon;
};

// Installs itself as message_box_show while alive; answers each box with the next scripted
// answer (1 when the script has run out).
class fake_message_box {
public:
    explicit fake_message_box(std::vector<int> answers = {});
    ~fake_message_box();
    std::vector<recorded_box> boxes;
    std::vector<std::string> titles() const;

private:
    std::vector<int> answers_;
    message_box_function previous_;
    static fake_message_box *current_;
    static int show(const char *title, const char *text, message_buttons buttons,
                    message_icon icon);
};

// Holds every save the backup worker takes until released, or until a save waits for the one in
// flight (the save at exit), so a test sees a save in flight for as long as it needs. A save
// taken on the thread that made the record (the frame loop's) is counted, never held.
class held_backup_save {
public:
    held_backup_save();
    ~held_backup_save(); // releases the saves, waits for the worker and takes the hooks away
    held_backup_save(const held_backup_save &) = delete;
    held_backup_save &operator=(const held_backup_save &) = delete;
    void wait_until_taken(int saves) const; // returns once the worker has taken that many
    int taken() const;
    bool taken_on_own_thread() const; // a save ran on the thread that made the record
    bool waited() const;              // a save waited for the one in flight
    void release();                   // lets the held save and every later one go
};

// Runs the player's app_main on args (the program's name goes first), its standard output
// captured and dropped; returns its status.
int run_app(std::vector<std::string> args);

// Path of a homebrew program of the shared test data (empty when missing).
std::string homebrew_rom(const char *name);
