#include "zelk/core/storages/KvStrageUtils.h"

#include "zelk/core/storages/FileStorage.h"

namespace zelk::core {

std::shared_ptr<KvStorage> KvStrageUtils::KvStorage =
    std::make_shared<class KvStorage>(kDefaultPath, std::make_shared<FileStorage>(nullptr, nullptr, nullptr));

async::Task<bool> KvStrageUtils::Init() {
    return KvStorage->Init();
}

int KvStrageUtils::GetInt(const std::string& key, int defaultValue) const {
    return KvStorage->GetInt(key, defaultValue);
}
double KvStrageUtils::GetDouble(const std::string& key, double defaultValue) const {
    return KvStorage->GetDouble(key, defaultValue);
}
std::string KvStrageUtils::GetString(const std::string& key, const std::string& defaultValue) const {
    return KvStorage->GetString(key, defaultValue);
}
void KvStrageUtils::SetInt(const std::string& key, int value) {
    KvStorage->SetInt(key, value);
}
void KvStrageUtils::SetDouble(const std::string& key, double value) {
    KvStorage->SetDouble(key, value);
}
void KvStrageUtils::SetString(const std::string& key, std::string value) {
    KvStorage->SetString(key, std::move(value));
}
void KvStrageUtils::DeleteKey(const std::string& key) {
    KvStorage->DeleteKey(key);
}
void KvStrageUtils::DeleteAllKey() {
    KvStorage->DeleteAllKey();
}
bool KvStrageUtils::HasKey(const std::string& key) const {
    return KvStorage->HasKey(key);
}

}  // namespace zelk::core
