// Fakes and helpers shared by the storage tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/Task.h"
#include "zelk/core/files/FileOperator.h"
#include "zelk/core/storages/StorageBase.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core::test {

/// The value of a task that must already have completed (file storage loads do).
template <class T>
T Completed(async::Task<T> task) {
    if (!task.IsCompleted())
        throw std::logic_error("task not completed");
    return std::move(task).Get();
}

inline std::string Text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? StringUtils::BytesToString(*bytes) : "<null>";
}

/// An in-memory storage that records every raw write as "name:path=text".
class MemoryStorage : public StorageBase {
public:
    MemoryStorage(std::string name, std::vector<std::string>* journal,
                  std::shared_ptr<IStorageSaveStrategy> strategy = nullptr)
        : StorageBase(nullptr, std::move(strategy)), _name(std::move(name)), _journal(journal) {}

    void SaveInternal(const std::string& path, std::span<const uint8_t> data) override {
        if (failOnPath == path)
            throw IOException("disk full");
        files[path] = std::vector<uint8_t>(data.begin(), data.end());
        if (_journal)
            _journal->push_back(_name + ":" + path + "=" + StringUtils::BytesToString(data));
    }
    async::Task<std::optional<Bytes>> LoadInternal(const std::string& path) override {
        ++loads;
        const auto it = files.find(path);
        if (it == files.end())
            return async::FromResult(std::optional<Bytes>());
        return async::FromResult(std::optional<Bytes>(it->second));
    }

    std::map<std::string, Bytes> files;
    std::string failOnPath;
    int loads = 0;

private:
    std::string _name;
    std::vector<std::string>* _journal;
};

/// The real file operator with a hook that makes the replacing move fail, and a counter
/// of those moves.
class FaultyFileOperator : public FileOperator {
public:
    bool failMoves = false;
    int moves = 0;

    bool MoveFile(const std::string& source, const std::string& target) override {
        ++moves;
        return failMoves ? false : FileOperator::MoveFile(source, target);
    }
};

}  // namespace zelk::core::test
