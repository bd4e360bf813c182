/*
 * Forwards each file operation to one shared, replaceable operator object and adds a text
 * replacement built on top of it. ReplaceFileContent goes through the same forwarding calls, so a
 * replaced operator serves it as well.
 */
#include "zelk/core/files/FileUtils.h"

#include "zelk/core/base/Exception.h"
#include "zelk/core/files/FileOperator.h"

namespace zelk::core {

// The keyword `class` is required: in this scope the plain name finds the static member being
// defined, not the type. The object is created during static initialisation, so static
// initialisers in other source files cannot count on it being there.
std::shared_ptr<IFileOperator> FileUtils::FileOperator = std::make_shared<class FileOperator>();

bool FileUtils::CreateDirectory(const std::string& path) {
    return FileOperator->CreateDirectory(path);
}
bool FileUtils::CreateFile(const std::string& path) {
    return FileOperator->CreateFile(path);
}
bool FileUtils::DeleteDirectory(const std::string& path, bool recursive) {
    return FileOperator->DeleteDirectory(path, recursive);
}
bool FileUtils::DeleteFile(const std::string& path) {
    return FileOperator->DeleteFile(path);
}
bool FileUtils::IsDirectoryExist(const std::string& path) {
    return FileOperator->IsDirectoryExist(path);
}
bool FileUtils::IsFileExist(const std::string& path) {
    return FileOperator->IsFileExist(path);
}
std::optional<std::vector<uint8_t>> FileUtils::ReadFile(const std::string& path) {
    return FileOperator->ReadFile(path);
}
std::optional<std::string> FileUtils::ReadFileString(const std::string& path) {
    return FileOperator->ReadFileString(path);
}
bool FileUtils::WriteFile(const std::string& path, std::span<const uint8_t> data) {
    return FileOperator->WriteFile(path, data);
}
bool FileUtils::WriteFile(const std::string& path, std::string_view data) {
    return FileOperator->WriteFile(path, data);
}
std::optional<std::string> FileUtils::WriteTempFileFor(const std::string& target,
                                                       std::span<const uint8_t> data) {
    return FileOperator->WriteTempFileFor(target, data);
}
bool FileUtils::MoveFile(const std::string& source, const std::string& target) {
    return FileOperator->MoveFile(source, target);
}

void FileUtils::ReplaceFileContent(const std::string& path, std::string_view source,
                                   std::string_view target) {
    // Reading comes before the argument check, so a missing file returns quietly even when
    // `source` is empty.
    const auto text = ReadFileString(path);
    if (!text)
        return;
    // An empty `source` would match at every position without moving `from` forward, and the loop
    // below would never end.
    if (source.empty())
        throw ArgumentException("ReplaceFileContent: source must not be empty.");
    std::string result;
    result.reserve(text->size());
    size_t from = 0;
    // Builds the result from the untouched stretches and the replacements. With text "aaa", source
    // "aa" and target "b", the match at 0 adds "b" and sets `from` to 2; no further match exists,
    // so the tail "a" gives "ba".
    for (size_t at = text->find(source); at != std::string::npos; at = text->find(source, from)) {
        result.append(*text, from, at - from);
        result += target;
        // The search resumes in the original text after the match, so inserted `target` text is
        // never searched, even when it contains `source`.
        from = at + source.size();
    }
    // Adds what follows the last match, or the whole text when nothing matched; the file is
    // written back in either case.
    result.append(*text, from);
    (void)WriteFile(path, std::string_view(result));
}

}  // namespace zelk::core
