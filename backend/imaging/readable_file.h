#pragma once

// Whether a path names a file that may be opened for reading. Opening a named pipe blocks until
// something writes to it, and reading a device may never end: every file the program reads (a
// photo, a logo, a thumbnail, a project) is looked at here first, by its type alone, without
// opening it. A symbolic link is judged by what it points to: a link to a regular file is read as
// that file, a link to a named pipe is refused as the pipe is.
//
// Nothing here is of the image layer alone: the document (backend/model) and the libraries use
// it too, and it includes nothing of the program's own.

#include <QString>

#include <optional>

// Why `path` cannot be read as a file, as words to put after a sentence naming it ("it is a named
// pipe, not a regular file", "there is no such file", the system's reason); nothing when it is a
// regular file that this process may read.
[[nodiscard]] std::optional<QString> unreadable_reason(const QString &path);
