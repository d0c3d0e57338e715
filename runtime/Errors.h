// The errors that the run-time layer raises. They stand for the platform's own errors
// and carry the text that the default error display shows.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream could not supply the bytes that an exact read asked for.
class EReadError : public Exception {
 public:
  EReadError() : Exception("Stream read error") {}
};

// A stream could not take the bytes that an exact write gave it.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
};

// A list was indexed outside its entries.
class EListError : public Exception {
 public:
  explicit EListError(int index)
      : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A form could not be read or written: an unknown class or property, a value of the
// wrong kind, or a damaged form.
class EFilerError : public Exception {
 public:
  using Exception::Exception;
};

// A file operation of the typed-file layer failed; the text is the system's own.
class EInOutError : public Exception {
 public:
  EInOutError(unsigned long code, const std::string& text) : Exception(text), ErrorCode(code) {}
  unsigned long ErrorCode;
};
