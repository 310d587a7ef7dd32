// Keeps every library target non-empty while its folders fill up.
[[maybe_unused]] static int pelangi_placeholder_symbol = 0;
