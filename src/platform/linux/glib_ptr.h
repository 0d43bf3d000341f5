#pragma once

// Owning wrappers for GLib and GObject handles.

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <string>

namespace krov::platform {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) {
      g_object_unref(p);
    }
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference on an object we were lent.
template <typename T>
GObjectPtr<T> retain(T* p) {
  return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) {
      g_error_free(e);
    }
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b) {
      g_bytes_unref(b);
    }
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Collects a GError out-parameter: `GErrorOut err; f(..., err.out()); if (err) …`.
class GErrorOut {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  std::string message() const { return raw_ ? raw_->message : ""; }
  ~GErrorOut() {
    if (raw_) {
      g_error_free(raw_);
    }
  }
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace krov::platform
