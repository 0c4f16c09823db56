#ifndef PNG_TEST_SUPPORT_H
#define PNG_TEST_SUPPORT_H

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

// PNG files for the loader tests, made with libpng's own writer so the
// tests do not depend on the reader they check.

typedef std::vector<uint8_t> PngBytes;

struct PngShape {
	int width;
	int height;
	int color_type; // PNG_COLOR_TYPE_*
	int bit_depth;
	bool interlaced;
};

inline int png_channels(int p_color_type) {
	switch (p_color_type) {
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			return 2;
		case PNG_COLOR_TYPE_RGB:
			return 3;
		case PNG_COLOR_TYPE_RGB_ALPHA:
			return 4;
		default:
			return 1;
	}
}

// Bytes of one packed row, as libpng takes and gives them.
inline int png_row_bytes(const PngShape &p_shape) {
	return (p_shape.width * png_channels(p_shape.color_type) * p_shape.bit_depth + 7) / 8;
}

// Distinct, non-repeating sample bytes for a whole image.
inline PngBytes png_pattern(const PngShape &p_shape) {
	PngBytes rows(size_t(png_row_bytes(p_shape)) * p_shape.height);
	for (size_t i = 0; i < rows.size(); i++)
		rows[i] = uint8_t(i * 37 + (i >> 8) * 11 + 5);
	return rows;
}

inline void png_test_append(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	PngBytes *out = (PngBytes *)png_get_io_ptr(p_png);
	out->insert(out->end(), p_data, p_data + p_length);
}

inline void png_test_flush(png_structp) {}

// The file for p_shape with p_rows as its packed rows; a palette image gets
// a 256-entry palette. Empty when libpng refuses.
inline PngBytes encode_png(const PngShape &p_shape, const PngBytes &p_rows) {
	PngBytes out;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	std::vector<png_bytep> rows(p_shape.height);
	for (int y = 0; y < p_shape.height; y++)
		rows[y] = const_cast<png_bytep>(p_rows.data()) + size_t(y) * png_row_bytes(p_shape);
	std::vector<png_color> palette(256);
	for (int i = 0; i < 256; i++)
		palette[i] = { png_byte(i), png_byte(255 - i), png_byte(i / 2) };
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return PngBytes();
	}
	png_set_write_fn(png, &out, png_test_append, png_test_flush);
	png_set_IHDR(png, info, p_shape.width, p_shape.height, p_shape.bit_depth, p_shape.color_type,
			p_shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	if (p_shape.color_type == PNG_COLOR_TYPE_PALETTE)
		png_set_PLTE(png, info, palette.data(), 1 << p_shape.bit_depth);
	png_write_info(png, info);
	png_write_image(png, rows.data());
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return out;
}

inline PngBytes encode_png(const PngShape &p_shape) {
	return encode_png(p_shape, png_pattern(p_shape));
}

inline uint32_t png_read_be32(const PngBytes &p_bytes, size_t p_at) {
	return (uint32_t(p_bytes[p_at]) << 24) | (uint32_t(p_bytes[p_at + 1]) << 16) | (uint32_t(p_bytes[p_at + 2]) << 8) | p_bytes[p_at + 3];
}

inline void png_write_be32(PngBytes &r_bytes, size_t p_at, uint32_t p_value) {
	for (int i = 0; i < 4; i++)
		r_bytes[p_at + i] = uint8_t(p_value >> (24 - 8 * i));
}

// Chunks start after the 8-byte signature: length, type, data, CRC.
const size_t PNG_FIRST_CHUNK = 8;

// Recomputes the CRC of the chunk starting at p_at, so an edited chunk
// still reaches the code that interprets it.
inline void png_fix_crc(PngBytes &r_bytes, size_t p_at) {
	uint32_t length = png_read_be32(r_bytes, p_at);
	uLong crc = crc32(0L, r_bytes.data() + p_at + 4, uInt(length + 4));
	png_write_be32(r_bytes, p_at + 8 + length, uint32_t(crc));
}

// Offsets of every chunk that lies wholly in the file.
inline std::vector<size_t> png_chunks(const PngBytes &p_bytes) {
	std::vector<size_t> chunks;
	size_t at = PNG_FIRST_CHUNK;
	while (at + 12 <= p_bytes.size()) {
		uint32_t length = png_read_be32(p_bytes, at);
		if (length > p_bytes.size() - at - 12)
			break;
		chunks.push_back(at);
		at += 12 + size_t(length);
	}
	return chunks;
}

// The header says p_width x p_height, with a valid CRC.
inline void png_set_header_size(PngBytes &r_bytes, uint32_t p_width, uint32_t p_height) {
	png_write_be32(r_bytes, PNG_FIRST_CHUNK + 8, p_width);
	png_write_be32(r_bytes, PNG_FIRST_CHUNK + 12, p_height);
	png_fix_crc(r_bytes, PNG_FIRST_CHUNK);
}

#endif
