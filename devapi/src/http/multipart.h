#pragma once
// multipart/form-data bodies of the upload routes and the content check of every upload.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace krov::devapi {

// The one file part of a multipart/form-data body; views into the body.
struct UploadedPart {
  std::string filename;
  std::string contentType;
  std::string_view content;
};

// The part named "file" of a multipart/form-data body with the given Content-Type header;
// nullopt when the framing is broken or there is not exactly one such part.
std::optional<UploadedPart> parseMultipartFile(std::string_view contentType, std::string_view body);

// A multipart/form-data body: its text fields and its one part named "file"; nullopt when the
// framing is broken, a field repeats or there is not exactly one file part.
struct UploadedForm {
  std::map<std::string, std::string> fields;
  UploadedPart file;
};
std::optional<UploadedForm> parseMultipartForm(std::string_view contentType, std::string_view body);

// The security check of every upload: the bytes must be what the declared type says they are.
bool uploadContentMatches(std::string_view mime, std::string_view bytes);

bool validUtf8(std::string_view text);

}  // namespace krov::devapi
