#pragma once

#include <string>

// Paths in the client's commands (@, @@, START, SPOOL) as the system writes them: '/' separates
// folders, on Windows '\' does too, and a drive ("C:") or a leading separator makes a path absolute.
namespace ScriptPath {

// The position of the last separator, or npos.
size_t lastSeparator(const std::string& path);
// Whether the path does not depend on the folder it is read from.
bool isAbsolute(const std::string& path);
// The folder part of a path: "." when it has none, and a root keeps its separator ("/", "C:\").
std::string folderOf(const std::string& path);
// name inside folder, with one separator between them.
std::string join(const std::string& folder, const std::string& name);
// Whether the file name (the part after the last separator) has an extension.
bool hasExtension(const std::string& path);

} // namespace ScriptPath
