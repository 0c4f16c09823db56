#ifndef HEX_DIGIT_H
#define HEX_DIGIT_H

// The value of one hexadecimal digit of either case, or -1 for any other
// character (bytes above 127 included: they never read as digits).
constexpr int hex_digit_value(char32_t p_char) {
	return (p_char >= '0' && p_char <= '9') ? int(p_char - '0')
			: (p_char >= 'a' && p_char <= 'f') ? int(p_char - 'a' + 10)
			: (p_char >= 'A' && p_char <= 'F') ? int(p_char - 'A' + 10)
			: -1;
}

#endif
