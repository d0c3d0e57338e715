// Finds the stored-data container in a file given to sfp: the container itself, a
// form stream (with or without the CRC-32 trailer of a form resource), or a Windows
// executable whose RT_RCDATA resources hold such a form. The container is the value of
// the binary property "StoredData" of the first TFileStorage object of the form.
//
// Portable code that creates no component: the form is walked by its value tags
// (FormWalk.h) and the executable through its resource directory (PeResources.h).
// Every read is checked against the end of the data, so damaged input gives a problem,
// never a read outside it; every entry of an executable's resource directory is read
// at most once, so the time is linear in the size of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class StoredDataSource { Container, Form, Executable };

struct StoredDataLocation {
  StoredDataSource source = StoredDataSource::Container;
  // False when the file storage component carries no files: its form leaves the
  // property out.
  bool present = false;
  // The container's bytes, inside the data given to LocateStoredData.
  const uint8_t* container = nullptr;
  size_t size = 0;
};

// The kind of input follows from its first bytes: the form's signature (FormLexer.h)
// begins a form stream, "MZ" an executable, anything else is a container. Gives false with a short problem text when
// the form or the executable is damaged or holds no file storage component.
bool LocateStoredData(const uint8_t* data, size_t size, StoredDataLocation& location,
                      std::string& problem);
