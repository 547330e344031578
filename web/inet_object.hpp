// What both internet layers build their handles on: a polymorphic base, the checked cast
// from a handle to the layer's own kind, and the guard that keeps exceptions inside.
#pragma once

#include "web/inet.hpp"

struct InetObject {
  virtual ~InetObject() = default;
};

// The handle as the layer's kind T; null when it is null or of another kind.
template <class T>
T* as(InetHandle handle) {
  return dynamic_cast<T*>(handle);
}

// Nothing leaves the layer as an exception: a failure becomes the operation's failure value.
template <class Result, class Operation>
Result guarded(Result failure, Operation operation) {
  try {
    return operation();
  } catch (...) {
    return failure;
  }
}
