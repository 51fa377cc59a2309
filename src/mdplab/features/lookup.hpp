#pragma once
// Finding a class or function by its name at run time. Each module publishes
// its members in a Namespace; a module's own namespace also holds what it
// imports, and binds the modules it uses.
#include <any>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdplab::features {

class Namespace;

// What a name stands for: a module (a namespace of members) or a thing (a
// class or function, held by value).
class Binding {
 public:
  static Binding module(const Namespace& members) {
    Binding binding;
    binding.module_ = &members;
    return binding;
  }
  template <class T>
  static Binding thing(T value) {
    Binding binding;
    binding.value_ = std::move(value);
    return binding;
  }

  bool isModule() const { return module_ != nullptr; }
  // The members of a module; nullptr for a thing.
  const Namespace* members() const { return module_; }
  // The thing as a T; nullptr when it is a module or of another type.
  template <class T>
  const T* get() const {
    return std::any_cast<T>(&value_);
  }

 private:
  Binding() = default;

  const Namespace* module_ = nullptr;
  std::any value_;
};

// Names bound to modules and things, in the order they were bound.
class Namespace {
 public:
  Namespace& bind(std::string name, Binding binding);
  const Binding* find(std::string_view name) const;

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<std::string, Binding>> entries_;
};

class LookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library's modules by name, as dotted names reach them; nullptr for an
// unknown name.
const Namespace* findModule(std::string_view name);

// What `name` denotes as seen from `scope`:
// - "module.member": that member of the module (see findModule);
// - otherwise the member of that name of every module bound in scope, then
//   scope's own entry; exactly one of them must exist.
// Fails with "Name conflict for NAME" or "NAME not found as a method or class".
const Binding& lookup(std::string_view name, const Namespace& scope);

}  // namespace mdplab::features
