#ifndef MD5SUM_H
#define MD5SUM_H

#include "types/dvector.h"
#include "types/string/ustring.h"
#include "types/typedefs.h"

// MD5 digests (RFC 1321) of a byte range, a byte array or a whole file.
class MD5Checksum {
public:
	// A digest in MD5's output order. All zeros is also what a failed
	// computation answers.
	struct Digest {
		static const Digest ZERO;

		Uint8 digest[16] = {};

		Digest() {}
		// As from_string.
		explicit Digest(const String &p_str) { from_string(p_str); }

		void clear();
		bool is_zero() const;
		bool operator==(const Digest &p_other) const;
		bool operator!=(const Digest &p_other) const { return !(*this == p_other); }

		// 32 lower-case hexadecimal digits, high half of each byte first.
		String as_string() const;
		// Parses 32 hexadecimal digits of either case; anything else leaves
		// the digest zero (a wrong length) or the bad digit's half zero.
		void from_string(String p_str);
	};

	static Digest compute(const Uint8 *p_data, int p_len);
	static Digest compute(const DVector<Uint8> &p_data);
	// ZERO, with a report, when the file cannot be opened.
	static Digest compute(String p_path);

private:
	// The running state of one computation.
	class Context {
		Uint32 bits[2] = { 0, 0 }; // message length in bits, low word first
		Uint32 state[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
		Uint8 block[64];

		void transform(const Uint8 *p_block);

	public:
		void update(const Uint8 *p_data, int p_len);
		Digest finish();
	};
};

#endif
