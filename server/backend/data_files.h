// The account service's files on disk hold secrets (the ticket-signing key is in backend.db, the
// admin token in its own file), so they are made for their owner alone: folders 0700, files 0600.
#pragma once
#include <optional>
#include <string>

namespace pelangi::backend::data_files {

// Creates the folder (and missing parents) for the owner alone; an existing one is left as it is.
bool MakePrivateFolder(const std::string& dir, std::string* error);

// Creates an empty file of mode 0600 when there is none (SQLite then opens it as an empty
// database, and gives its -wal and -shm files the same mode).
void CreatePrivateFile(const std::string& path);

// Empty when no other user can read the file (its mode, or its folder's, keeps them out); else a
// sentence saying who can and how to mend it.
std::string ReadableByOthers(const std::string& path);

// The first line of a secret file, trimmed. nullopt with *error when it is missing, empty or
// readable by other users.
std::optional<std::string> ReadSecretFile(const std::string& path, std::string* error);

// Creates the file with the value, mode 0600; false when it exists already or cannot be written.
bool CreateSecretFile(const std::string& path, const std::string& value);

}  // namespace pelangi::backend::data_files
