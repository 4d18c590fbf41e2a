#pragma once
// Opening web addresses with the desktop's default handler, and starting
// helper programs without a shell.
//
// The opener is one replaceable function: by default it starts `xdg-open`
// with the address as its single argument; the shell may install its own
// at start-up (for instance the native window's). Either way the caller
// does not wait for the browser.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "domain/app_error.hpp"

namespace tallowen::platform {

using UrlOpener = std::function<Status(const std::string& url)>;

// Installs the opener used by open_url; an empty function restores the
// default.
void set_url_opener(UrlOpener opener);

// Hands the address to the current opener. Success means the opener took
// it, not that a browser showed it.
Status open_url(const std::string& url);

// The default opener: `xdg-open URL`.
Status xdg_open_url(const std::string& url);

// Starts `argv[0]` (looked up in PATH) with exactly these arguments, never
// through a shell, in a session of its own, with standard input and output
// on /dev/null and no descriptor of ours beyond standard error. The child
// is reaped in the background. Its process id, or the file error when it
// could not be started.
Result<pid_t> spawn_detached(const std::vector<std::string>& argv);

// From now on every file and folder this process creates is private to its
// user (file-creation mask 077), while the programs that spawn_detached
// starts keep the mask the process had before (where the system lets a
// thread have a mask of its own; else they get 077 too). Call it once at
// start, before any other thread runs.
void keep_created_files_private();

}  // namespace tallowen::platform
