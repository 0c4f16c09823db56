#ifndef ERROR_MACROS_H
#define ERROR_MACROS_H

// Every failed check in the engine reports through one process-wide hook and
// then returns, continues or goes on as its form says; nothing throws.
// The message quotes the condition and the returned expression as written in
// the code (the preprocessor stringifies them), so write each condition
// exactly as its report must read. __FILE__ is the path below engine/ with
// its extension (the build maps the source prefix away).

typedef void (*ErrorFunc)(const char *p_file, int p_line, const char *p_message);

// Null until the application shell installs it; reports made while it is
// null are dropped, but the check's control flow still happens.
extern ErrorFunc error_func;

inline void _err_report(const char *p_file, int p_line, const char *p_message) {
	ErrorFunc func = error_func;
	if (func)
		func(p_file, p_line, p_message);
}

#define _ERR_REPORT(m_msg) _err_report(__FILE__, __LINE__, m_msg)

#define ERR_FAIL_COND(m_cond)                                             \
	do {                                                                  \
		if (m_cond) {                                                     \
			_ERR_REPORT("Condition ' " #m_cond " ' failed.");            \
			return;                                                       \
		}                                                                 \
	} while (0)

#define ERR_FAIL_COND_V(m_cond, m_retval)                                              \
	do {                                                                               \
		if (m_cond) {                                                                  \
			_ERR_REPORT("Condition ' " #m_cond " ' failed. returned: " #m_retval);    \
			return m_retval;                                                           \
		}                                                                              \
	} while (0)

#define ERR_FAIL_INDEX(m_index, m_size)                                       \
	do {                                                                      \
		if ((m_index) < 0 || (m_index) >= (m_size)) {                         \
			_ERR_REPORT("Index " #m_index " out of size (" #m_size ").");    \
			return;                                                           \
		}                                                                     \
	} while (0)

#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                           \
	do {                                                                      \
		if ((m_index) < 0 || (m_index) >= (m_size)) {                         \
			_ERR_REPORT("Index " #m_index " out of size (" #m_size ").");    \
			return m_retval;                                                  \
		}                                                                     \
	} while (0)

// Used inside a loop body: reports and skips to the next element.
#define ERR_CONTINUE(m_cond)                                                   \
	if (m_cond) {                                                              \
		_ERR_REPORT("Condition ' " #m_cond " ' failed. Continuing..:");       \
		continue;                                                              \
	}

#define ERR_FAIL()                                \
	do {                                          \
		_ERR_REPORT("Method/Function Failed.");   \
		return;                                   \
	} while (0)

#define ERR_FAIL_V(m_retval)                                             \
	do {                                                                 \
		_ERR_REPORT("Method/Function Failed, returning: " #m_retval);   \
		return m_retval;                                                 \
	} while (0)

// Reports the text alone and goes on.
#define ERR_PRINT(m_text) _ERR_REPORT(m_text)

#endif
