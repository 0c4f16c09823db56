// skin-key redirection for frames that only look different
#ifndef SKIN_REDIRECT_H
#define SKIN_REDIRECT_H

namespace GUI {

// p_to[i] when p_key is p_from[i], else p_key unchanged.
template <int N>
int redirect_skin_key(int p_key, const int (&p_from)[N], const int (&p_to)[N]) {
	for (int i = 0; i < N; i++) {
		if (p_key == p_from[i])
			return p_to[i];
	}
	return p_key;
}

} // namespace GUI

#endif
