#include "engine_test.h"

#include "os/memory.h"
#include "types/signals/signals.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const char *SIGNALS_FILE = "types/signals/signals.h";

// Every call any receiver gets, in order: "<name>:<argument>".
std::vector<std::string> calls;

struct Receiver : public SignalTarget {
	std::string name;

	explicit Receiver(const std::string &p_name) :
			name(p_name) {}

	void on_void() { calls.push_back(name); }
	void on_int(int p_value) { calls.push_back(name + ":" + std::to_string(p_value)); }
	void on_other_int(int p_value) { calls.push_back(name + "!" + std::to_string(p_value)); }
	void on_six(int p_1, int p_2, int p_3, int p_4, int p_5, int p_6) {
		calls.push_back(name + ":" + std::to_string(p_1) + std::to_string(p_2) + std::to_string(p_3) + std::to_string(p_4) + std::to_string(p_5) + std::to_string(p_6));
	}
	void on_item_index(double p_value, Receiver *p_item, int p_index) {
		calls.push_back(name + ":" + std::to_string(int(p_value)) + ":" + p_item->name + ":" + std::to_string(p_index));
	}

	Method void_method() {
		Method m;
		m.set(this, &Receiver::on_void);
		return m;
	}
	Method1<int> int_method() {
		Method1<int> m;
		m.set(this, &Receiver::on_int);
		return m;
	}
};

Method bound_void(Receiver *p_receiver, int p_value) {
	Method m;
	m.bind(p_receiver->int_method(), p_value);
	return m;
}

class SignalsTest : public EngineTest {
protected:
	void SetUp() override {
		EngineTest::SetUp();
		calls.clear();
	}
};

// A receiver that acts on signals from inside a slot.
struct Actor : public SignalTarget {
	std::function<void()> action;
	std::string name;

	explicit Actor(const std::string &p_name) :
			name(p_name) {}
	void act() {
		calls.push_back(name);
		// Run from a copy: an action may replace itself or destroy this actor.
		std::function<void()> run = action;
		if (run)
			run();
	}
	Method method() {
		Method m;
		m.set(this, &Actor::act);
		return m;
	}
};

} // namespace

TEST_F(SignalsTest, EmitsInConnectionOrderWithTheArguments) {
	Receiver a("a"), b("b");
	Signal<Method1<int> > signal;
	signal.connect(a.int_method());
	Method1<int> other;
	other.set(&b, &Receiver::on_other_int);
	signal.connect(other);
	signal.connect(b.int_method());
	signal.call(7);
	signal.call(8);
	EXPECT_EQ(calls, (std::vector<std::string>{ "a:7", "b!7", "b:7", "a:8", "b!8", "b:8" }));
	expect_no_reports();
}

TEST_F(SignalsTest, IdsComeFromOneCounterAcrossSignals) {
	Receiver a("a");
	Signal<Method> s0;
	Signal<Method1<int> > s1;
	int first = s0.connect(a.void_method());
	int second = s1.connect(a.int_method());
	EXPECT_GE(first, 0);
	EXPECT_EQ(second, first + 1);

	// A refused duplicate takes no id.
	EXPECT_EQ(s0.connect(a.void_method()), -1);
	int third = s0.connect(bound_void(&a, 1));
	EXPECT_EQ(third, second + 1);
	expect_no_reports();
}

TEST_F(SignalsTest, DuplicateDirectMethodIsRefusedButBoundOnesAreNot) {
	Receiver a("a"), b("b");
	Signal<Method> signal;
	int id = signal.connect(a.void_method());
	ASSERT_GE(id, 0);
	EXPECT_EQ(signal.connect(a.void_method()), -1);
	// Another member or another object is not a duplicate.
	EXPECT_GE(signal.connect(b.void_method()), 0);
	// A bound Method never counts as a duplicate, each gets its own id.
	int bound1 = signal.connect(bound_void(&a, 5));
	int bound2 = signal.connect(bound_void(&a, 5));
	EXPECT_GE(bound1, 0);
	EXPECT_GT(bound2, bound1);

	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "a", "b", "a:5", "a:5" }));

	// After disconnect and purge the same Method connects again, with a new id.
	signal.disconnect(id);
	int again = signal.connect(a.void_method());
	EXPECT_GT(again, bound2);
	expect_no_reports();
}

TEST_F(SignalsTest, DisconnectByIdReportsUnknownIds) {
	Receiver a("a");
	Signal<Method> signal;
	int id = signal.connect(a.void_method());
	signal.disconnect(id);
	expect_no_reports();
	signal.disconnect(id);
	expect_single_report(SIGNALS_FILE, "Invalid connection count.");
	signal.disconnect(123456789);
	expect_single_report(SIGNALS_FILE, "Invalid connection count.");
	signal.call();
	EXPECT_TRUE(calls.empty());
}

TEST_F(SignalsTest, DisconnectByMethodTakesDirectMatchesOnly) {
	Receiver a("a");
	Signal<Method> signal;
	signal.connect(a.void_method());
	signal.connect(bound_void(&a, 2));

	// The bound Method equals no connection, not even its own copy.
	signal.disconnect(bound_void(&a, 2));
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "a", "a:2" }));

	calls.clear();
	signal.disconnect(a.void_method());
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "a:2" }));
	expect_no_reports();
}

// Disconnecting a direct Method looks through its target's connections:
// only this signal's, the oldest of two appended copies first, and the
// others of the list keep their order around the gap.
TEST_F(SignalsTest, DisconnectByMethodTakesTheOldestMatchOfThisSignalOnly) {
	Receiver a("a"), b("b"), c("c");
	Signal<Method1<int> > signal, other;
	int first_a = signal.append(a.int_method());
	signal.append(b.int_method());
	int second_a = signal.append(a.int_method());
	signal.append(c.int_method());
	other.append(a.int_method());

	signal.disconnect(a.int_method());
	signal.disconnect(first_a); // the oldest copy went already
	expect_single_report(SIGNALS_FILE, "Invalid connection count.");
	signal.call(1);
	other.call(2);
	EXPECT_EQ(calls, (std::vector<std::string>{ "b:1", "a:1", "c:1", "a:2" }));

	calls.clear();
	signal.disconnect(a.int_method());
	signal.disconnect(second_a);
	expect_single_report(SIGNALS_FILE, "Invalid connection count.");
	signal.disconnect(a.int_method()); // none left: nothing happens
	signal.call(3);
	other.call(4);
	EXPECT_EQ(calls, (std::vector<std::string>{ "b:3", "c:3", "a:4" }));
	expect_no_reports();
}

// Connections leave the middle, the head and the end of a long list one by
// one, by id, by Method and with their targets, outside any emission: the
// list stays whole, so appending and emitting still follow it in order.
TEST_F(SignalsTest, ConnectionsLeaveFromAnywhereWithoutAnEmission) {
	const int COUNT = 12;
	std::vector<Receiver *> receivers;
	Signal<Method1<int> > signal;
	std::vector<int> ids;
	for (int i = 0; i < COUNT; i++) {
		receivers.push_back(memnew(Receiver("r" + std::to_string(i))));
		ids.push_back(signal.append(receivers[i]->int_method()));
	}
	signal.disconnect(ids[0]);
	signal.disconnect(receivers[COUNT - 1]->int_method());
	signal.disconnect_target(receivers[5]);
	memdelete(receivers[6]);
	signal.disconnect(ids[1]);
	signal.disconnect(receivers[COUNT - 2]->int_method());
	signal.append(receivers[0]->int_method());
	signal.call(1);
	EXPECT_EQ(calls, (std::vector<std::string>{ "r2:1", "r3:1", "r4:1", "r7:1", "r8:1", "r9:1", "r0:1" }));
	for (int i = 0; i < COUNT; i++) {
		if (i != 6)
			memdelete(receivers[i]);
	}
	calls.clear();
	signal.call(2);
	EXPECT_TRUE(calls.empty());
	expect_no_reports();
}

// append skips the duplicate scan but must keep the order connect keeps,
// also after the last connection was dropped (the end of the list moves).
TEST_F(SignalsTest, AppendedMethodsJoinTheEndAfterAnyRemoval) {
	Receiver a("a"), b("b"), c("c");
	Signal<Method1<int> > signal;
	signal.append(a.int_method());
	signal.connect(b.int_method());
	signal.disconnect(b.int_method()); // the last one
	signal.append(c.int_method());
	signal.disconnect(a.int_method()); // the first one
	signal.append(b.int_method());
	signal.connect(a.int_method());
	signal.call(1);
	EXPECT_EQ(calls, (std::vector<std::string>{ "c:1", "b:1", "a:1" }));

	calls.clear();
	signal.disconnect(a.int_method());
	signal.disconnect(b.int_method());
	signal.disconnect(c.int_method());
	signal.call(2);
	signal.append(b.int_method());
	signal.call(3);
	EXPECT_EQ(calls, std::vector<std::string>{ "b:3" });
	expect_no_reports();
}

// A slot that disconnects a method during the emission only marks it; the
// list is purged when the emission ends and appending goes on after it.
TEST_F(SignalsTest, DisconnectByMethodDuringEmissionIsDeferred) {
	Actor x("x");
	Receiver y("y");
	Signal<Method> signal;
	signal.connect(x.method());
	signal.connect(y.void_method());
	x.action = [&] {
		signal.disconnect(y.void_method());
		signal.append(y.void_method());
	};
	signal.call();
	EXPECT_EQ(calls, std::vector<std::string>{ "x" }) << "the removed one is skipped, the new one waits";
	calls.clear();
	x.action = nullptr;
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "x", "y" }));
	expect_no_reports();
}

TEST_F(SignalsTest, SlotDisconnectingDuringEmission) {
	struct Case {
		const char *name;
		int disconnect_index; // which connection the first slot disconnects
		std::vector<std::string> first_emission;
		std::vector<std::string> second_emission;
	};
	const Case cases[] = {
		{ "itself", 0, { "x", "y", "z" }, { "y", "z" } },
		{ "a later one", 2, { "x", "y" }, { "x", "y" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		calls.clear();
		Actor x("x"), y("y"), z("z");
		Signal<Method> signal;
		int ids[3] = { signal.connect(x.method()), signal.connect(y.method()), signal.connect(z.method()) };
		x.action = [&] {
			x.action = nullptr;
			signal.disconnect(ids[c.disconnect_index]);
		};
		signal.call();
		EXPECT_EQ(calls, c.first_emission);
		calls.clear();
		signal.call();
		EXPECT_EQ(calls, c.second_emission);
		// The connection was purged when the emission ended.
		signal.disconnect(ids[c.disconnect_index]);
		expect_single_report(SIGNALS_FILE, "Invalid connection count.");
	}
}

TEST_F(SignalsTest, SlotConnectedDuringEmissionWaitsForTheNextOne) {
	Actor x("x"), late("late");
	Signal<Method> signal;
	signal.connect(x.method());
	int nested_emissions = 0;
	x.action = [&] {
		x.action = [&] {
			// A nested emission skips the new connection too.
			if (nested_emissions++ == 0)
				signal.call();
		};
		EXPECT_GE(signal.connect(late.method()), 0);
	};
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "x" }));
	calls.clear();
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "x", "x", "late", "late" }));
	expect_no_reports();
}

// A signal that says, each time it hears its connections changed, what
// emitting it now would call: "none" (nothing or more than one, or an
// emission running), "direct" or "bound" for a sole Method.
struct WatchedSignal : public Signal<Method> {
	std::vector<std::string> heard;
	std::string sole() const {
		const Method *method = get_sole_method();
		if (!method)
			return "none";
		return method->get_direct() ? "direct" : "bound";
	}
	void connections_changed() override { heard.push_back(sole()); }
};

// An owner keeping a copy of the sole Method hears of every change, also
// of those made during an emission, and again when that emission ends and
// the connections settle; while one runs there is no sole Method.
TEST_F(SignalsTest, OwnerHearsEveryChangeAndWhenASoleMethodCanBeCopied) {
	Actor x("x"), y("y");
	WatchedSignal signal;
	signal.connect(x.method());
	int y_id = signal.connect(y.method());
	signal.disconnect(y_id);
	EXPECT_EQ(signal.heard, (std::vector<std::string>{ "direct", "none", "direct" }));

	signal.heard.clear();
	x.action = [&] {
		y_id = signal.connect(y.method());
		x.action = nullptr;
	};
	signal.call();
	signal.disconnect(y_id);
	EXPECT_EQ(signal.heard, (std::vector<std::string>{ "none", "none", "direct" })) << "added during an emission";

	signal.heard.clear();
	x.action = [&] { signal.disconnect(x.method()); };
	signal.call();
	EXPECT_EQ(signal.heard, (std::vector<std::string>{ "none", "none" })) << "removed during an emission";

	signal.heard.clear();
	{
		Receiver bound_target("bound");
		signal.connect(bound_void(&bound_target, 7));
		EXPECT_EQ(signal.sole(), "bound");
		signal.get_sole_method()->call();
	} // the target goes, and its connection with it
	EXPECT_EQ(signal.heard, (std::vector<std::string>{ "bound", "none" }));
	EXPECT_EQ(calls, (std::vector<std::string>{ "x", "x", "bound:7" }));

	signal.heard.clear();
	signal.connect(y.method());
	signal.get_sole_method()->get_direct().call();
	EXPECT_EQ(calls.back(), "y") << "a direct copy calls what the Method calls";
	expect_no_reports();
}

// A new connection follows p_id only when p_id is the newest live one and
// both would be called by the same emissions: outside an emission any live
// newest one, inside one only a connection made during it.
TEST_F(SignalsTest, WouldFollowOnlyTheNewestConnectionOfTheSameEmissions) {
	Actor x("x"), y("y"), made_inside("made_inside");
	Signal<Method> signal;
	EXPECT_FALSE(signal.would_follow(0)) << "an empty signal";
	int first = signal.connect(x.method());
	EXPECT_TRUE(signal.would_follow(first));
	int second = signal.connect(y.method());
	EXPECT_FALSE(signal.would_follow(first)) << "not the newest";
	EXPECT_TRUE(signal.would_follow(second));

	std::vector<bool> inside; // would_follow(second), would_follow(made) during the emission
	int made = -1;
	x.action = [&] {
		x.action = nullptr;
		inside.push_back(signal.would_follow(second));
		made = signal.connect(made_inside.method());
		inside.push_back(signal.would_follow(made));
		signal.disconnect(made);
		inside.push_back(signal.would_follow(made));
	};
	signal.call();
	EXPECT_EQ(inside, (std::vector<bool>{ false, true, false })) << "called now, waiting, removed";
	EXPECT_TRUE(signal.would_follow(second));
	signal.disconnect(second);
	EXPECT_FALSE(signal.would_follow(second));
	EXPECT_TRUE(signal.would_follow(first));
	expect_no_reports();
}

TEST_F(SignalsTest, NestedEmissionDefersThePurgeToTheOutermost) {
	Actor x("x"), y("y");
	Signal<Method> signal;
	signal.connect(x.method());
	int y_id = signal.connect(y.method());
	bool nested = false;
	x.action = [&] {
		if (nested)
			return;
		nested = true;
		signal.call();
		// The inner emission has ended but the outer one still runs: y is
		// marked, not freed, and not called by the outer emission.
		signal.disconnect(y_id);
		signal.disconnect(y_id);
	};
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "x", "x", "y" }));
	expect_no_reports();
	signal.disconnect(y_id);
	expect_single_report(SIGNALS_FILE, "Invalid connection count.");
}

TEST_F(SignalsTest, DestroyedTargetIsDisconnectedFromEverySignal) {
	Receiver keep("keep");
	Receiver *gone = memnew(Receiver("gone"));
	Signal<Method> s0;
	Signal<Method1<int> > s1;
	s0.connect(gone->void_method());
	s0.connect(bound_void(gone, 1));
	s0.connect(keep.void_method());
	// Two connections of one signal to one target, one of them disconnected.
	int first = s1.connect(gone->int_method());
	Method1<int> other;
	other.set(gone, &Receiver::on_other_int);
	s1.connect(other);
	s1.disconnect(first);
	s1.connect(keep.int_method());

	memdelete(gone);
	s0.call();
	s1.call(3);
	EXPECT_EQ(calls, (std::vector<std::string>{ "keep", "keep:3" }));
	expect_no_reports();
}

// One target on many signals, its connections dropped in every way and in
// an order unlike the one they were made in: the target's own list must
// stay whole, so its destruction reaches exactly the connections left.
TEST_F(SignalsTest, TargetOnManySignalsLosesConnectionsInAnyOrder) {
	const int COUNT = 60;
	Receiver *target = memnew(Receiver("t"));
	Receiver keep("keep");
	Signal<Method1<int> > *signals[COUNT];
	int ids[COUNT];
	for (int i = 0; i < COUNT; i++) {
		signals[i] = memnew(Signal<Method1<int> >);
		ids[i] = signals[i]->connect(target->int_method());
		Method1<int> other;
		other.set(target, &Receiver::on_other_int);
		signals[i]->connect(other);
		signals[i]->connect(keep.int_method());
	}
	for (int i = COUNT - 1; i >= 0; i--) {
		if (i % 3 == 0)
			signals[i]->disconnect(ids[i]);
		else if (i % 3 == 1)
			signals[i]->disconnect_target(target);
	}
	for (int i = 0; i < COUNT; i += 4) {
		memdelete(signals[i]);
		signals[i] = nullptr;
	}
	calls.clear();
	signals[2]->call(2);
	EXPECT_EQ(calls, (std::vector<std::string>{ "t:2", "t!2", "keep:2" }));

	memdelete(target);
	calls.clear();
	for (int i = 0; i < COUNT; i++) {
		if (signals[i])
			signals[i]->call(i);
	}
	for (const std::string &call : calls)
		EXPECT_EQ(call.substr(0, 5), "keep:");
	EXPECT_EQ(calls.size(), size_t(COUNT - COUNT / 4));
	for (Signal<Method1<int> > *signal : signals) {
		if (signal)
			memdelete(signal);
	}
	expect_no_reports();
}

TEST_F(SignalsTest, TargetDestroyedDuringEmission) {
	Actor *killer = memnew(Actor("killer"));
	Actor *victim = memnew(Actor("victim"));
	Actor after("after");
	Signal<Method> signal;
	signal.connect(killer->method());
	signal.connect(victim->method());
	signal.connect(after.method());
	// The killer destroys itself and a later target while being called.
	killer->action = [&] {
		memdelete(victim);
		memdelete(killer);
	};
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "killer", "after" }));
	calls.clear();
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "after" }));
	expect_no_reports();
}

TEST_F(SignalsTest, DestroyedSignalUnregistersFromItsTargets) {
	Receiver *target = memnew(Receiver("t"));
	Signal<Method> *signal = memnew(Signal<Method>);
	Signal<Method> survivor;
	signal->connect(target->void_method());
	survivor.connect(target->void_method());
	memdelete(signal);
	// The target no longer knows the freed signal: destroying it only
	// touches the survivor.
	memdelete(target);
	survivor.call();
	EXPECT_TRUE(calls.empty());
	expect_no_reports();
}

TEST_F(SignalsTest, SignalClearedDuringItsOwnEmission) {
	Actor x("x"), y("y"), late("late");
	Signal<Method> signal;
	signal.connect(x.method());
	signal.connect(y.method());
	x.action = [&] {
		x.action = nullptr;
		signal.clear();
	};
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "x" }));
	expect_single_report(SIGNALS_FILE, " DO NOT CLEAR A SIGNAL IN THE MIDDLE OF A CALL() ");

	// Empty afterwards and usable again.
	calls.clear();
	signal.call();
	EXPECT_TRUE(calls.empty());
	signal.connect(late.method());
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "late" }));
	expect_no_reports();
}

TEST_F(SignalsTest, SignalDestroyedDuringItsOwnEmission) {
	struct Case {
		const char *name;
		bool from_nested_emission;
	};
	const Case cases[] = { { "outer emission", false }, { "nested emission", true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		calls.clear();
		Actor x("x"), y("y");
		Signal<Method> *signal = memnew(Signal<Method>);
		signal->connect(x.method());
		signal->connect(y.method());
		bool nested = c.from_nested_emission;
		x.action = [&] {
			if (nested) {
				nested = false;
				signal->call();
				return;
			}
			memdelete(signal);
		};
		signal->call();
		// Nothing after the destroying slot is called; the targets no longer
		// know the signal, so destroying them touches nothing freed.
		std::vector<std::string> expected = { "x" };
		if (c.from_nested_emission)
			expected.push_back("x");
		EXPECT_EQ(calls, expected);
		EXPECT_EQ(report_messages(), (std::vector<std::string>{ " DO NOT DELETE A SIGNAL IN THE MIDDLE OF A CALL() ", " DO NOT CLEAR A SIGNAL IN THE MIDDLE OF A CALL() " }));
		take_reports();
	}
}

TEST_F(SignalsTest, EmissionEndsCleanlyWhenASlotThrows) {
	Actor x("x"), y("y");
	Signal<Method> signal;
	int x_id = signal.connect(x.method());
	signal.connect(y.method());
	x.action = [] { throw 42; };
	EXPECT_THROW(signal.call(), int);
	x.action = nullptr;
	// No emission is left running: the removal is purged at once and the
	// connection made now is called by the next emission.
	signal.disconnect(x_id);
	signal.disconnect(x_id);
	expect_single_report(SIGNALS_FILE, "Invalid connection count.");
	calls.clear();
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "y" }));
}

TEST_F(SignalsTest, CopiedTargetStartsWithoutConnections) {
	Receiver *original = memnew(Receiver("o"));
	Signal<Method> signal;
	signal.connect(original->void_method());
	Receiver *copy = memnew(Receiver(*original));
	memdelete(copy);
	signal.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "o" }));
	memdelete(original);
	calls.clear();
	signal.call();
	EXPECT_TRUE(calls.empty());
	expect_no_reports();
}

TEST_F(SignalsTest, ConnectingAMethodWithoutTargetIsRefused) {
	Signal<Method> signal;
	EXPECT_EQ(signal.connect(Method()), -1);
	expect_single_report(SIGNALS_FILE, "Condition ' !target ' failed. returned: -1");
}

TEST_F(SignalsTest, EmptyAndClearedMethodsDoNothing) {
	Receiver a("a");
	Method empty;
	Method direct = a.void_method();
	Method bound = bound_void(&a, 1);
	direct.clear();
	bound.clear();
	for (const Method *m : { &empty, &direct, &bound }) {
		m->call();
		EXPECT_EQ(m->get_target(), nullptr);
	}
	EXPECT_TRUE(calls.empty());

	Method1<int> null_instance;
	null_instance.set((Receiver *)nullptr, &Receiver::on_int);
	EXPECT_EQ(null_instance.get_target(), nullptr);
	expect_no_reports();
}

TEST_F(SignalsTest, MethodEquality) {
	Receiver a("a"), b("b");
	Method1<int> a_int = a.int_method();
	Method1<int> a_other;
	a_other.set(&a, &Receiver::on_other_int);
	Method1<int> b_int = b.int_method();
	// Once direct on the same member: nothing of that may make it equal.
	Method1<int> bound = a.int_method();
	bound.bind(Method2<int, int>(), 1);
	Method1<int> bound_copy = bound;

	struct Case {
		const char *name;
		const Method1<int> &left;
		const Method1<int> &right;
		bool equal;
	};
	const Method1<int> a_int_again = a.int_method();
	const Case cases[] = {
		{ "same instance and member", a_int, a_int_again, true },
		{ "another member", a_int, a_other, false },
		{ "another instance", a_int, b_int, false },
		{ "bound against itself", bound, bound, false },
		{ "bound against its copy", bound, bound_copy, false },
		{ "direct against bound", a_int, bound, false },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.left == c.right, c.equal) << c.name;
}

TEST_F(SignalsTest, BoundMethodOwnsItsBinder) {
	Receiver a("a");
	Method bound;
	bound.bind(a.int_method(), 3);
	EXPECT_EQ(bound.get_target(), &a);
	Method assigned;
	assigned = bound;
	Method constructed(bound);
	bound.call();
	bound.clear();
	bound.call();
	assigned.call();
	constructed.call();
	// Assigning a Method to itself keeps its binder.
	assigned = assigned;
	assigned.call();
	EXPECT_EQ(calls, (std::vector<std::string>{ "a:3", "a:3", "a:3", "a:3" }));
	expect_no_reports();
}

TEST_F(SignalsTest, NestedBindersAppendTheirArgumentsInOrder) {
	Receiver a("a"), item("item");
	Method3<double, Receiver *, int> direct;
	direct.set(&a, &Receiver::on_item_index);
	Method2<double, Receiver *> inner;
	inner.bind(direct, 9);
	Method1<double> outer;
	outer.bind(inner, &item);
	static_assert(std::is_base_of<Bind1to2_Base<double>, Bind1to2<double, Receiver *> >::value, "binder names");
	static_assert(std::is_base_of<Bind2to3_Base<double, Receiver *>, Bind2to3<double, Receiver *, int> >::value, "binder names");

	outer.call(2.0);
	EXPECT_EQ(calls, (std::vector<std::string>{ "a:2:item:9" }));
	// The innermost direct Method decides the target, not the bound values.
	EXPECT_EQ(outer.get_target(), &a);

	// The widest signature: five arguments and one bound.
	Method6<int, int, int, int, int, int> six;
	six.set(&a, &Receiver::on_six);
	Method5<int, int, int, int, int> five;
	five.bind(six, 6);
	five.call(1, 2, 3, 4, 5);
	EXPECT_EQ(calls.back(), "a:123456");
	expect_no_reports();
}

namespace {

// x, y and z connected in that order to a signal on the heap, and "late",
// unconnected; any of them, or the signal, may be destroyed by a slot.
struct ReentrantScene {
	enum { X, Y, Z, LATE, ACTORS };
	Signal<Method> *signal = memnew(Signal<Method>);
	Actor *actors[ACTORS];
	int ids[3];

	ReentrantScene() {
		const char *names[ACTORS] = { "x", "y", "z", "late" };
		for (int i = 0; i < ACTORS; i++)
			actors[i] = memnew(Actor(names[i]));
		for (int i = 0; i < 3; i++)
			ids[i] = signal->connect(actors[i]->method());
	}
	~ReentrantScene() {
		destroy_signal();
		for (int i = 0; i < ACTORS; i++)
			destroy_actor(i);
	}
	void destroy_actor(int p_index) {
		if (actors[p_index])
			memdelete(actors[p_index]);
		actors[p_index] = nullptr;
	}
	void destroy_signal() {
		if (signal)
			memdelete(signal);
		signal = nullptr;
	}
	// p_action runs the first time the actor is called, and only then.
	void act_once(int p_index, const std::function<void(ReentrantScene &)> &p_action) {
		actors[p_index]->action = [this, p_index, p_action] {
			actors[p_index]->action = nullptr;
			p_action(*this);
		};
	}
	std::vector<std::string> emit() {
		calls.clear();
		if (signal)
			signal->call();
		return calls;
	}
};

typedef std::vector<std::string> Calls;

} // namespace

// What slots changing their own signal while it runs lead to: who is called
// in that emission and in the next one, and what is reported.
TEST_F(SignalsTest, ReentrantChangesDuringEmission) {
	typedef ReentrantScene S;
	struct Case {
		const char *name;
		int actor; // the one that acts when first called
		std::function<void(S &)> action;
		Calls first_emission;
		Calls next_emission;
		std::vector<std::string> reports;
	};
	const std::string DELETED = " DO NOT DELETE A SIGNAL IN THE MIDDLE OF A CALL() ";
	const std::string CLEARED = " DO NOT CLEAR A SIGNAL IN THE MIDDLE OF A CALL() ";
	const Case cases[] = {
		{ "disconnect itself by id", S::X, [](S &s) { s.signal->disconnect(s.ids[0]); }, { "x", "y", "z" }, { "y", "z" }, {} },
		{ "disconnect an earlier slot", S::Y, [](S &s) { s.signal->disconnect(s.ids[0]); }, { "x", "y", "z" }, { "y", "z" }, {} },
		{ "disconnect a later slot by id", S::X, [](S &s) { s.signal->disconnect(s.ids[2]); }, { "x", "y" }, { "x", "y" }, {} },
		{ "disconnect a later slot by method", S::X, [](S &s) { s.signal->disconnect(s.actors[S::Y]->method()); }, { "x", "z" }, { "x", "z" }, {} },
		{ "disconnect a later target", S::X, [](S &s) { s.signal->disconnect_target(s.actors[S::Z]); }, { "x", "y" }, { "x", "y" }, {} },
		{ "disconnect every slot but the caller", S::Y,
				[](S &s) {
					s.signal->disconnect(s.ids[0]);
					s.signal->disconnect(s.ids[2]);
				},
				{ "x", "y" }, { "y" }, {} },
		{ "connect a new slot", S::X, [](S &s) { s.signal->connect(s.actors[S::LATE]->method()); }, { "x", "y", "z" }, { "x", "y", "z", "late" }, {} },
		{ "connect then disconnect a new slot", S::X,
				[](S &s) {
					int id = s.signal->connect(s.actors[S::LATE]->method());
					s.signal->disconnect(id);
				},
				{ "x", "y", "z" }, { "x", "y", "z" }, {} },
		{ "reconnect a later slot", S::X,
				[](S &s) {
					s.signal->disconnect(s.ids[1]);
					s.signal->connect(s.actors[S::Y]->method());
				},
				{ "x", "z" }, { "x", "z", "y" }, {} },
		{ "connect again a method connected already", S::X, [](S &s) { EXPECT_EQ(s.signal->connect(s.actors[S::Z]->method()), -1); }, { "x", "y", "z" }, { "x", "y", "z" }, {} },
		{ "destroy its own target", S::X, [](S &s) { s.destroy_actor(S::X); }, { "x", "y", "z" }, { "y", "z" }, {} },
		{ "destroy a later target", S::X, [](S &s) { s.destroy_actor(S::Y); }, { "x", "z" }, { "x", "z" }, {} },
		{ "destroy an earlier target", S::Z, [](S &s) { s.destroy_actor(S::X); }, { "x", "y", "z" }, { "y", "z" }, {} },
		{ "destroy the emitter", S::Y, [](S &s) { s.destroy_signal(); }, { "x", "y" }, {}, { DELETED, CLEARED } },
		{ "clear the emitter", S::X, [](S &s) { s.signal->clear(); }, { "x" }, {}, { CLEARED } },
		{ "emit again", S::X, [](S &s) { s.signal->call(); }, { "x", "x", "y", "z", "y", "z" }, { "x", "y", "z" }, {} },
		{ "emit again, where a later slot disconnects", S::X,
				[](S &s) {
					s.act_once(S::Y, [](S &s) { s.signal->disconnect(s.ids[2]); });
					s.signal->call();
				},
				{ "x", "x", "y", "y" }, { "x", "y" }, {} },
		{ "emit again, where a new slot is connected", S::X,
				[](S &s) {
					s.act_once(S::Z, [](S &s) { s.signal->connect(s.actors[S::LATE]->method()); });
					s.signal->call();
				},
				{ "x", "x", "y", "z", "y", "z" }, { "x", "y", "z", "late" }, {} },
		{ "emit again, where the emitter is destroyed", S::X,
				[](S &s) {
					s.act_once(S::Y, [](S &s) { s.destroy_signal(); });
					s.signal->call();
				},
				{ "x", "x", "y" }, {}, { DELETED, CLEARED } },
		{ "emit again, where a target is destroyed", S::X,
				[](S &s) {
					s.act_once(S::Y, [](S &s) { s.destroy_actor(S::Z); });
					s.signal->call();
				},
				{ "x", "x", "y", "y" }, { "x", "y" }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		{
			ReentrantScene scene;
			scene.act_once(c.actor, c.action);
			EXPECT_EQ(scene.emit(), c.first_emission);
			EXPECT_EQ(scene.emit(), c.next_emission);
		}
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
	}
}

// Many connections made from inside an emission, enough to outgrow any
// storage the signal had when it started: none runs in that emission, all
// run in the next, in order, and the running emission still reaches the
// slots after the one that connected.
TEST_F(SignalsTest, ManyConnectionsMadeDuringEmission) {
	const int ADDED = 100;
	ReentrantScene scene;
	std::vector<Receiver *> added;
	for (int i = 0; i < ADDED; i++)
		added.push_back(memnew(Receiver("r" + std::to_string(i))));
	scene.act_once(ReentrantScene::X, [&](ReentrantScene &s) {
		for (Receiver *r : added)
			s.signal->connect(r->void_method());
	});
	EXPECT_EQ(scene.emit(), (Calls{ "x", "y", "z" }));
	Calls expected = { "x", "y", "z" };
	for (Receiver *r : added)
		expected.push_back(r->name);
	EXPECT_EQ(scene.emit(), expected);
	// Every second receiver goes; the rest keep their order.
	for (int i = 0; i < ADDED; i += 2)
		memdelete(added[i]);
	expected = { "x", "y", "z" };
	for (int i = 1; i < ADDED; i += 2)
		expected.push_back(added[i]->name);
	EXPECT_EQ(scene.emit(), expected);
	for (int i = 1; i < ADDED; i += 2)
		memdelete(added[i]);
	EXPECT_EQ(scene.emit(), (Calls{ "x", "y", "z" }));
	expect_no_reports();
}
