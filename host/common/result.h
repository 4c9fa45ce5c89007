// The host's one result type: a value, or the error that explains why there is none (by default
// the French error text). [[nodiscard]] so that a failure is never dropped by accident; `(void)`
// says it is on purpose.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace norvane {

// The error side, convertible to every Result with a text error: `return Failure{"Écriture impossible"};`
struct Failure {
  std::string text;
};

// `E` other than a text is for the rare caller that must tell failures apart (which stage of a
// start failed): such a Result is built from an `E` directly.
template <class T = void, class E = std::string>
class [[nodiscard]] Result {
  static_assert(std::is_same_v<E, std::string> || !std::is_convertible_v<E, T>, "a value and an error must not be mistaken");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value is a success
  Result(Failure failure)
    requires std::is_same_v<E, std::string>
      : state_(std::in_place_index<1>, std::move(failure.text)) {}
  Result(E error)
    requires(!std::is_same_v<E, std::string>)
      : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;  // success
  Result(Failure failure)
    requires std::is_same_v<E, std::string>
      : failed_(true), error_(std::move(failure.text)) {}
  Result(E error)
    requires(!std::is_same_v<E, std::string>)
      : failed_(true), error_(std::move(error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_; }  // empty on success

 private:
  bool failed_ = false;
  E error_{};
};

using Status = Result<void>;

}  // namespace norvane
