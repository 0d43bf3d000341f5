/*
 * Parses multipart/form-data bodies into text fields and one file part, and checks that uploaded
 * bytes carry the leading signature of their declared type. parseMultipartForm walks the body
 * delimiter by delimiter, reads each part's headers and uses headerParameter for the boundary,
 * name and filename; parseMultipartFile narrows it to a body holding only the file. The file
 * content is a view into the body, so the body must outlive the result.
 */
#include "http/multipart.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace krov::devapi {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimView(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A header parameter such as `name="file"`; quoted values undo backslash escapes and the
// %22/%0D/%0A escapes form encoders use for quotes and line breaks.
std::optional<std::string> headerParameter(std::string_view header, std::string_view name) {
  // Parameters start after the first semicolon, so the value before it is never matched as a key;
  // each pass reads one key=value pair and jumps to the semicolon after it.
  std::size_t pos = header.find(';');
  while (pos != std::string_view::npos) {
    auto rest = header.substr(pos + 1);
    const auto eq = rest.find('=');
    // A parameter without '=' ends the search with nullopt, even if the wanted key comes later.
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = lower(trimView(rest.substr(0, eq)));
    auto value = rest.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    std::string decoded;
    std::size_t consumed = 0;
    if (!value.empty() && value.front() == '"') {
      std::size_t i = 1;
      for (; i < value.size() && value[i] != '"'; ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        decoded.push_back(value[i]);
      }
      // No closing quote: the whole header is rejected.
      if (i >= value.size()) return std::nullopt;
      consumed = i + 1;
      // Only the uppercase escapes are undone; searching again from at+1 skips the single
      // character just written.
      for (const auto& [escape, plain] : {std::pair{"%22", "\""}, {"%0D", "\r"}, {"%0A", "\n"}}) {
        for (auto at = decoded.find(escape); at != std::string::npos;
             at = decoded.find(escape, at + 1)) {
          decoded.replace(at, 3, plain);
        }
      }
    } else {
      // An unquoted value runs to the next semicolon or the end of the header and is trimmed.
      consumed = std::min(value.find(';'), value.size());
      decoded = std::string(trimView(value.substr(0, consumed)));
    }
    if (key == name) return decoded;
    const auto next = value.substr(consumed).find(';');
    if (next == std::string_view::npos) return std::nullopt;
    // value ends where header ends, so header.size() - value.size() is value's offset in header;
    // adding consumed and next lands on the following semicolon.
    pos = header.size() - value.size() + consumed + next;
  }
  return std::nullopt;
}

}  // namespace

// The lead byte fixes the sequence length (neither ASCII nor a valid lead gives 0 and fails), each
// following byte must be a continuation byte, and the decoded code point is range-checked; an
// empty text is valid.
bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xe  ? 3
                         : (c >> 3) == 0x1e ? 4
                                            : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x7f >> 2 is 0x1f for two-byte sequences,
    // 0x0f for three, 0x07 for four.
    std::uint32_t cp = length == 1 ? c : c & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr std::array<std::uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms, e.g. C0 80 decodes to 0, below the two-byte minimum 0x80;
    // surrogates and values past 0x10FFFF fail too.
    if (cp < kMin[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

// The security check: the bytes must be what the declared type says they are.
bool uploadContentMatches(std::string_view mime, std::string_view bytes) {
  // Short inputs fail the size check instead of reading past the end, so an empty upload fails
  // every binary type.
  auto startsWith = [&](std::string_view prefix, std::size_t offset = 0) {
    return bytes.size() >= offset + prefix.size() && bytes.substr(offset, prefix.size()) == prefix;
  };
  if (mime == "image/jpeg") return startsWith("\xFF\xD8\xFF");
  if (mime == "image/png") return startsWith("\x89PNG\r\n\x1A\n");
  if (mime == "image/webp") return startsWith("RIFF") && startsWith("WEBP", 8);
  if (mime == "video/mp4" || mime == "video/quicktime") {
    return startsWith("ftyp", 4) || startsWith("moov", 4) || startsWith("mdat", 4) ||
           startsWith("wide", 4);
  }
  if (mime == "audio/mpeg") {
    // An ID3 tag, or straight into an MPEG frame (11 sync bits).
    return startsWith("ID3") || (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                 (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0);
  }
  if (mime == "audio/mp4") return startsWith("ftyp", 4);
  if (mime == "audio/wav") return startsWith("RIFF") && startsWith("WAVE", 8);
  if (mime == "application/pdf") return startsWith("%PDF-");
  if (mime == "text/plain") {
    return bytes.find('\0') == std::string_view::npos && validUtf8(bytes);
  }
  return false;
}

std::optional<UploadedForm> parseMultipartForm(std::string_view contentType,
                                               std::string_view body) {
  // The media type is compared case-insensitively, ignoring surrounding whitespace and anything
  // after ';'.
  if (lower(trimView(contentType.substr(0, contentType.find(';')))) != "multipart/form-data") {
    return std::nullopt;
  }
  const auto boundary = headerParameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string innerDelimiter = "\r\n" + delimiter;

  std::size_t pos;
  // A body either opens with the delimiter or has a preamble ending at the first CRLF plus
  // delimiter; the preamble is skipped.
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find(innerDelimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += innerDelimiter.size();
  }
  std::optional<UploadedPart> file;
  std::map<std::string, std::string> fields;
  while (true) {
    // After a delimiter, '--' closes the body and anything after it is ignored; otherwise a CRLF
    // must follow, so a line that merely starts with the delimiter, or a body that ends here, is
    // rejected.
    if (body.substr(pos, 2) == "--") break;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const auto headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    std::optional<std::string> disposition;
    // Default when the part has no Content-Type; a repeated header keeps its last value.
    std::string partType = "text/plain";
    auto headers = body.substr(pos, headersEnd - pos);
    while (!headers.empty()) {
      const auto lineEnd = std::min(headers.find("\r\n"), headers.size());
      const auto line = headers.substr(0, lineEnd);
      headers.remove_prefix(std::min(lineEnd + 2, headers.size()));
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const auto name = lower(trimView(line.substr(0, colon)));
      const auto value = trimView(line.substr(colon + 1));
      if (name == "content-disposition") disposition = std::string(value);
      if (name == "content-type") partType = std::string(value);
    }
    const auto contentStart = headersEnd + 4;
    // Content runs to the next CRLF plus delimiter, so the CRLF before the delimiter belongs to
    // the framing, not the content.
    const auto contentEnd = body.find(innerDelimiter, contentStart);
    if (contentEnd == std::string_view::npos) return std::nullopt;
    if (!disposition ||
        lower(trimView(disposition->substr(0, disposition->find(';')))) != "form-data") {
      return std::nullopt;
    }
    const auto name = headerParameter(*disposition, "name");
    // A filename parameter, even an empty one, makes this the file part.
    const auto filename = headerParameter(*disposition, "filename");
    if (!name) return std::nullopt;
    const auto content = body.substr(contentStart, contentEnd - contentStart);
    if (filename) {
      // One file part, named "file".
      if (*name != "file" || file) return std::nullopt;
      file = UploadedPart{*filename, partType, content};
    } else if (!fields.emplace(*name, std::string(content)).second) {
      return std::nullopt;
    }
    pos = contentEnd + innerDelimiter.size();
  }
  if (!file) return std::nullopt;
  return UploadedForm{std::move(fields), *file};
}

std::optional<UploadedPart> parseMultipartFile(std::string_view contentType,
                                               std::string_view body) {
  // Exactly one part, the file: anything else is a form this endpoint does not take.
  auto form = parseMultipartForm(contentType, body);
  if (!form || !form->fields.empty()) return std::nullopt;
  return form->file;
}

}  // namespace krov::devapi
