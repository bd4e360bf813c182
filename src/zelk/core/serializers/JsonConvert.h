// `JsonConvert`: how the serializers and storages turn C++ objects into JSON values and
// back. A type is serializable when nlohmann's `to_json`/`from_json` know it for
// `nlohmann::ordered_json` (standard containers and scalars do; for a struct write them,
// or use NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE, whose functions are templates over the JSON
// type). Enumerations become their numbers.
//
// Null: `std::optional<U>`, `std::shared_ptr<U>` and `std::unique_ptr<U>` map to JSON null
// when empty. Reading the JSON null value gives the empty value of T (`T{}`: null for
// those wrappers, a default object otherwise).
//
// Library errors (wrong shape, invalid UTF-8) are rethrown as FormatException. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

class JsonConvert {
public:
    /// `obj` as a JSON value (empty wrappers as null); FormatException for a library error such as invalid
    /// UTF-8.
    template <class T>
    static nlohmann::ordered_json ToJson(const T& obj) {
        return Guard([&] { return ToJsonUnguarded(obj); });
    }

    /// `json` as a T; JSON null gives T{}; FormatException when the shape does not fit T.
    template <class T>
    static T FromJson(const nlohmann::ordered_json& json) {
        return Guard([&] { return FromJsonUnguarded<T>(json); });
    }

private:
    template <class T>
    struct Nullable : std::false_type {};
    template <class U>
    struct Nullable<std::optional<U>> : std::true_type {
        static std::optional<U> Make(U value) { return std::optional<U>(std::move(value)); }
    };
    template <class U>
    struct Nullable<std::shared_ptr<U>> : std::true_type {
        static std::shared_ptr<U> Make(U value) { return std::make_shared<U>(std::move(value)); }
    };
    template <class U>
    struct Nullable<std::unique_ptr<U>> : std::true_type {
        static std::unique_ptr<U> Make(U value) { return std::make_unique<U>(std::move(value)); }
    };

    template <class T>
    static nlohmann::ordered_json ToJsonUnguarded(const T& obj) {
        if constexpr (Nullable<T>::value) {
            return obj ? ToJsonUnguarded(*obj) : nlohmann::ordered_json(nullptr);
        } else {
            return nlohmann::ordered_json(obj);
        }
    }

    template <class T>
    static T FromJsonUnguarded(const nlohmann::ordered_json& json) {
        if (json.is_null())
            return T{};
        if constexpr (Nullable<T>::value) {
            using U = std::remove_cvref_t<decltype(*std::declval<T&>())>;
            return Nullable<T>::Make(FromJsonUnguarded<U>(json));
        } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
            return json;
        } else {
            return json.template get<T>();
        }
    }

    template <class F>
    static auto Guard(F&& body) -> decltype(body()) {
        try {
            return body();
        } catch (const nlohmann::ordered_json::exception& e) {
            throw FormatException(e.what());
        }
    }
};

}  // namespace zelk::core
