#ifndef FLAG_SCOPE_H
#define FLAG_SCOPE_H

// Sets a flag for its own life: the flag is false again when the scope
// ends, also when an error unwinds through it (a Lua error is a C++
// exception here). Marks work in progress that must not be entered twice.
class FlagScope {
	bool &flag;

public:
	explicit FlagScope(bool &r_flag) :
			flag(r_flag) { flag = true; }
	~FlagScope() { flag = false; }
	FlagScope(const FlagScope &) = delete;
	FlagScope &operator=(const FlagScope &) = delete;
};

#endif
