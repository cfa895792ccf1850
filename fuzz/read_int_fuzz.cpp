// SPDX-License-Identifier: MIT
// Fuzzes the reply reader: on any bytes, one or two reads must agree with the straightforward
// reference reader in values, success and failure, and the bytes they leave unread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_input.hpp"
#include "fuzz/check.hpp"
#include "fuzz/reference_reader.hpp"
#include "tests/unread.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // One read and then two, so that each read's share of what is consumed is checked.
  for (int reads = 1; reads <= 2; ++reads) {
    console::TextInput real(bytes);
    fuzz::ReferenceReader reference(bytes);
    for (int i = 0; i < reads; ++i) {
      int real_value = 12345;
      int reference_value = 12345;
      bool real_ok = real.read_int(real_value);
      bool reference_ok = reference.read(reference_value);
      FUZZ_CHECK(real_ok == reference_ok);
      FUZZ_CHECK(real_value == reference_value);
    }
    FUZZ_CHECK(unread(real) == reference.rest());
  }
  return 0;
}
