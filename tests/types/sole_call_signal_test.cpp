#include "engine_test.h"

#include "os/memory.h"
#include "types/signals/sole_call_signal.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Every call a receiver gets, in order, and each report after the emission
// it came from.
std::vector<std::string> events;

struct Actor : public SignalTarget {
	std::string name;
	std::function<void()> action;

	explicit Actor(const std::string &p_name) :
			name(p_name) {}
	void act() {
		events.push_back(name);
		std::function<void()> run = action; // an action may replace itself or destroy the signal
		if (run)
			run();
	}
	virtual void act_virtually() { events.push_back(name + " virtually"); }
	void act_with(int p_value) { events.push_back(name + ":" + std::to_string(p_value)); }
	Method method() {
		Method m;
		m.set(this, &Actor::act);
		return m;
	}
};

// What a scenario works on: the signal, made and emitted as the signal
// type under test, and two receivers.
struct Scene {
	Signal<Method> *signal = nullptr;
	std::function<void()> emit;
	Actor x{ "x" }, late{ "late" };
};

class SoleCallSignalTest : public EngineTest {
protected:
	// Runs p_scenario on a fresh signal of type S: what the receivers heard
	// and what was reported, in order.
	template <class S>
	std::vector<std::string> run(const std::function<void(Scene &)> &p_scenario) {
		events.clear();
		Scene scene;
		S *signal = memnew(S);
		scene.signal = signal;
		scene.emit = [&scene] {
			if (scene.signal)
				static_cast<S *>(scene.signal)->call();
		};
		p_scenario(scene);
		if (scene.signal) // null once a slot destroyed it
			memdelete(static_cast<S *>(scene.signal));
		for (const std::string &report : report_messages())
			events.push_back("report:" + report);
		take_reports();
		return events;
	}
};

} // namespace

// Emitting a signal with one direct connection makes one plain call; every
// other case goes through Signal's walk. Whatever a slot does from inside
// the emission, the receivers hear and the reports say exactly what they
// hear and say with a plain Signal.
TEST_F(SoleCallSignalTest, EmitsAsAPlainSignalWhateverItsSlotsDo) {
	const struct Case {
		const char *name;
		std::function<void(Scene &)> scenario;
	} cases[] = {
		{ "a sole slot, emitted twice", [](Scene &s) {
			 s.signal->connect(s.x.method());
			 s.emit();
			 s.emit();
		 } },
		{ "a slot connecting another, which waits for the next emission", [](Scene &s) {
			 s.signal->connect(s.x.method());
			 s.x.action = [&s] {
				 s.x.action = nullptr;
				 s.signal->connect(s.late.method());
			 };
			 s.emit();
			 s.emit();
		 } },
		{ "a slot dropping itself", [](Scene &s) {
			 int id = s.signal->connect(s.x.method());
			 s.x.action = [&s, id] { s.signal->disconnect(id); };
			 s.emit();
			 s.emit();
			 s.signal->disconnect(id); // gone already: reported
		 } },
		{ "a slot clearing the signal", [](Scene &s) {
			 s.signal->connect(s.x.method());
			 s.x.action = [&s] { s.signal->clear(); };
			 s.emit();
			 s.emit();
		 } },
		{ "a slot destroying the signal", [](Scene &s) {
			 s.signal->connect(s.x.method());
			 s.x.action = [&s] {
				 Signal<Method> *signal = s.signal;
				 s.signal = nullptr;
				 memdelete(signal); // destroyed as its own type: the destructor is virtual
			 };
			 s.emit();
		 } },
		{ "a slot emitting again", [](Scene &s) {
			 s.signal->connect(s.x.method());
			 int depth = 0;
			 s.x.action = [&s, &depth] {
				 if (depth++ < 2)
					 s.emit();
			 };
			 s.emit();
		 } },
		{ "a slot that throws", [](Scene &s) {
			 int id = s.signal->connect(s.x.method());
			 s.x.action = [] { throw 7; };
			 EXPECT_THROW(s.emit(), int);
			 s.x.action = nullptr;
			 s.signal->disconnect(id); // no emission left running: gone at once
			 s.signal->connect(s.late.method());
			 s.emit();
		 } },
		{ "a second connection made between emissions", [](Scene &s) {
			 s.signal->connect(s.x.method());
			 s.emit();
			 s.signal->connect(s.late.method());
			 s.emit();
		 } },
		{ "a sole bound slot", [](Scene &s) {
			 Method1<int> with;
			 with.set(&s.x, &Actor::act_with);
			 Method bound;
			 bound.bind(with, 5);
			 s.signal->connect(bound);
			 s.emit();
		 } },
		{ "a sole virtual slot", [](Scene &s) {
			 Method m;
			 m.set(&s.x, &Actor::act_virtually);
			 s.signal->connect(m);
			 s.emit();
		 } },
		{ "the sole slot gone, another left", [](Scene &s) {
			 int id = s.signal->connect(s.x.method());
			 s.signal->connect(s.late.method());
			 s.signal->disconnect(id);
			 s.emit();
		 } },
	};
	for (const Case &c : cases) {
		std::vector<std::string> plain = run<Signal<Method> >(c.scenario);
		EXPECT_EQ(run<SoleCallSignal<Method> >(c.scenario), plain) << c.name;
		EXPECT_FALSE(plain.empty()) << c.name;
	}
}
