package org.kite.jnitest;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

// Host side of the JNI bridge test: calls natives that use the native-call helper to call
// back into the static and instance methods below. Prints one line per failed check and a
// summary; exits non-zero on any failure.
public class JniBridgeTest {
    static { System.loadLibrary("kitejni_test"); }

    static native String nativeRoundTrip(String s);
    static native byte[] nativeToUtf8(String s);
    static native String nativeFromUtf8(byte[] utf8);
    static native boolean nativeLookups();
    static native String nativeCallInstance(String s);
    static native String nativeFromThread(String s);
    static native int nativeManyCalls(int n);

    static int echoes = 0;

    static String echo(String s) {
        echoes++;
        return s;
    }

    // Called on an instance made without a constructor: it must not rely on fields.
    String decorate(String s) { return "[" + s + "]"; }

    static int checks = 0, failures = 0;

    static void check(boolean ok, String what) {
        checks++;
        if (!ok) {
            failures++;
            System.out.println("FAILED: " + what);
        }
    }

    static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder();
        for (byte x : b) sb.append(String.format("%02x ", x & 0xff));
        return sb.toString().trim();
    }

    static String codes(String s) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < s.length(); i++) sb.append(String.format("%04x ", (int) s.charAt(i)));
        return sb.toString().trim();
    }

    static byte[] bytes(int... v) {
        byte[] b = new byte[v.length];
        for (int i = 0; i < v.length; i++) b[i] = (byte) v[i];
        return b;
    }

    public static void main(String[] args) {
        // Well-formed text of every width, including characters outside the BMP (surrogate
        // pairs in Java) and an embedded NUL, survives Java -> UTF-8 -> Java exactly.
        String[] texts = {
            "", "plain ascii", "h\u00e9llo", "\u65e5\u672c", "\ud83d\ude00 emoji", "a\u0000b",
            "\ud83c\uddef\ud83c\uddf5 flags", "\uffff\ue000 edge", "\udbff\udfff max", "\u0080\u07ff\u0800",
            "Quorvix \u00bd + \u00bc = \u00be",
        };
        for (String t : texts) {
            String back = nativeRoundTrip(t);
            check(t.equals(back), "round trip of " + codes(t) + " gave " + (back == null ? "null" : codes(back)));
            byte[] utf8 = nativeToUtf8(t);
            check(Arrays.equals(utf8, t.getBytes(StandardCharsets.UTF_8)),
                  "UTF-8 of " + codes(t) + " was " + hex(utf8));
        }
        check(echoes == texts.length, "echo ran " + echoes + " times");

        // Unpaired surrogates in a Java string become U+FFFD in UTF-8.
        Object[][] toUtf8 = {
            {"a\ud800b", bytes(0x61, 0xef, 0xbf, 0xbd, 0x62)},
            {"\udc00", bytes(0xef, 0xbf, 0xbd)},
            {"\ude00\ud83d", bytes(0xef, 0xbf, 0xbd, 0xef, 0xbf, 0xbd)},
        };
        for (Object[] c : toUtf8) {
            byte[] got = nativeToUtf8((String) c[0]);
            check(Arrays.equals(got, (byte[]) c[1]), "UTF-8 of " + codes((String) c[0]) + " was " + hex(got));
        }

        // UTF-8 -> Java: ill-formed input gives one U+FFFD per maximal ill-formed subpart.
        Object[][] fromUtf8 = {
            {bytes(0x61), "a"},
            {bytes(0xc3, 0xa9), "\u00e9"},
            {bytes(0xf0, 0x9f, 0x98, 0x80), "\ud83d\ude00"},
            {bytes(0x00), "\u0000"},
            {bytes(0xff), "\ufffd"},
            {bytes(0x80), "\ufffd"},
            {bytes(0xc0, 0xaf), "\ufffd\ufffd"},
            {bytes(0xe0, 0x80, 0xaf), "\ufffd\ufffd\ufffd"},
            {bytes(0xed, 0xa0, 0x80), "\ufffd\ufffd\ufffd"},
            {bytes(0xf4, 0x90, 0x80, 0x80), "\ufffd\ufffd\ufffd\ufffd"},
            {bytes(0xe6, 0x97), "\ufffd"},
            {bytes(0x61, 0xe6, 0x97, 0x62), "a\ufffdb"},
            {bytes(0xf0, 0x9f, 0x98), "\ufffd"},
            {bytes(0xf0, 0x9f, 0x98, 0x41), "\ufffdA"},
            {bytes(0xf8, 0x88, 0x80, 0x80, 0x80), "\ufffd\ufffd\ufffd\ufffd\ufffd"},
        };
        for (Object[] c : fromUtf8) {
            byte[] in = (byte[]) c[0];
            String got = nativeFromUtf8(in);
            check(c[1].equals(got), "decoding " + hex(in) + " gave " + (got == null ? "null" : codes(got)));
        }

        check(nativeLookups(), "method lookups");
        check("[\u65e5\u672c]".equals(nativeCallInstance("\u65e5\u672c")), "instance call");

        int threadsBefore = Thread.getAllStackTraces().size();
        check("\ud83d\ude00 from a thread".equals(nativeFromThread("\ud83d\ude00 from a thread")), "call from a native thread");
        check("second".equals(nativeFromThread("second")), "second native thread");
        // The helper detached its threads when they ended.
        check(Thread.getAllStackTraces().size() == threadsBefore, "native threads left attached");

        check(nativeManyCalls(500) == 500, "500 calls in one native frame");

        if (failures == 0) {
            System.out.println("jni bridge: all " + checks + " checks passed");
        } else {
            System.out.println("jni bridge: " + failures + " of " + checks + " checks FAILED");
            System.exit(1);
        }
    }
}
