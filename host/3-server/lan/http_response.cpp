/*
 * Builds the bytes of a whole HTTP/1.1 answer. reason_phrase gives the phrase for a status code.
 * serialize_response writes the status line, the content type, the body's exact length, no-store
 * caching and Connection: close, then the body.
 */
#include "lan/http_response.hpp"

namespace ovelune::lan {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    // Any code not listed, such as 302, gets this phrase, while the status line keeps its own
    // number.
    default: return "Internal Server Error";
  }
}

std::string serialize_response(int status, std::string_view content_type, std::string_view body) {
  std::string out;
  // The 128 bytes cover the status line and the fixed header text.
  out.reserve(128 + content_type.size() + body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  out += reason_phrase(status);
  out += "\r\nContent-Type: ";
  out += content_type;
  out += "\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

}  // namespace ovelune::lan
