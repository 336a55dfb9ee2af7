package quorvix.jvmtest;

import com.quibbix.Utils.Utility;
import com.quibbix.quorvixquest.Quorvix;
import com.quibbix.quorvixquest.android.FBConnect;
import com.quibbix.quorvixquest.android.InAppPurchaseHelper;
import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import org.kite.lib.KiteActivity;
import org.kite.lib.KiteRenderer;
import org.kite.lib.KiteSurfaceView;

/**
 * Drives libquorvix.so the way the Android host does: load hook, renderer init, frames,
 * touches in pixels, back key, ad height, push id, the Facebook login and friend lists of the
 * multiplayer hub, pause and resume, exit; checks the host calls the game made and the files
 * it wrote. Run with -Xcheck:jni; any JNI warning fails the test.
 */
public final class GameHostTest {
    private static final int W = 540, H = 960;
    private static final float DESIGN_W = 768, DESIGN_H = 768f * H / W;
    private static final float PX_PER_POINT = W / DESIGN_W;
    private static int checks = 0, failures = 0;
    private static Path resources, data;

    private GameHostTest() {}

    private static void check(boolean ok, String what) {
        checks++;
        if (!ok) {
            failures++;
            System.out.println("check FAILED: " + what + "\n  host calls: " + Utility.calls());
        }
    }

    private static void frames(int n) {
        for (int i = 0; i < n; i++) KiteRenderer.nativeRender();
    }

    private static void seconds(double s) { frames((int) Math.round(s * 60)); }

    /** Taps at a point given in design points (origin bottom left). */
    private static void tapPoint(float x, float y) {
        float px = x * PX_PER_POINT, py = (DESIGN_H - y) * PX_PER_POINT;
        KiteRenderer.nativeTouchesBegin(0, px, py);
        KiteRenderer.nativeTouchesEnd(0, px, py);
    }

    /** Size in points of a bucket-2 picture (1 px = 1 point there, 2 px in the base pictures). */
    private static float[] pictureSize(String name) throws IOException {
        for (String[] dir : new String[][] {{"tempresolution", "1"}, {"BaseResolution", "2"}, {"", "2"}}) {
            Path p = dir[0].isEmpty() ? resources.resolve(name) : resources.resolve(dir[0]).resolve(name);
            if (!Files.exists(p)) continue;
            try (InputStream in = Files.newInputStream(p); DataInputStream d = new DataInputStream(in)) {
                d.skipBytes(16);  // signature, IHDR length and type
                float scale = Float.parseFloat(dir[1]);
                return new float[] {d.readInt() / scale, d.readInt() / scale};
            }
        }
        throw new IOException("picture not found: " + name);
    }

    private static void deleteTree(Path root) throws IOException {
        try (java.util.stream.Stream<Path> paths = Files.walk(root)) {
            for (Path p : (Iterable<Path>) paths.sorted(java.util.Comparator.reverseOrder())::iterator) Files.delete(p);
        }
    }

    // The multiplayer hub at 540 x 960 under an 84-pixel banner: the game-mode screen's
    // multiplayer button (bucket 2: 410 points below the centre), the hub's new-game button
    // in the bar under the banner, and the Facebook button of the new-game pop-up.
    private static final float MULTIPLAYER_Y = DESIGN_H / 2 - 410;
    private static final float NEW_GAME_X = 134, NEW_GAME_Y = DESIGN_H - 284.5f;
    private static final float FACEBOOK_Y = DESIGN_H / 2 - 20;
    // A one-button dialog's button: 120 points below the centre.
    private static final float DIALOG_OK_Y = DESIGN_H / 2 - 120;

    private static String settingsText() throws IOException {
        return new String(Files.readAllBytes(data.resolve("settings.json")), StandardCharsets.UTF_8);
    }

    /** New game, Facebook: the hub asks the host to log in. The handle it gave, or 0. */
    private static long startFacebookLogin(int attempt) {
        long before = Utility.calls().stream().filter(c -> c.startsWith("connectToFB(")).count();
        seconds(0.3);  // an indicator or dialog on its way out still takes taps
        tapPoint(NEW_GAME_X, NEW_GAME_Y);
        seconds(0.3);
        tapPoint(DESIGN_W / 2, FACEBOOK_Y);
        seconds(0.4);  // the indicator, then the login 0.2 s later
        long after = Utility.calls().stream().filter(c -> c.startsWith("connectToFB(")).count();
        check(Utility.count("LogFlurryEvent(Select FB Opponent - MultiPlayer)") == attempt,
              "Facebook button, attempt " + attempt);
        check(after == before + 1, "connectToFB, attempt " + attempt);
        return after == before + 1 ? FBConnect.lastScreen() : 0;
    }

    /** From the game-mode screen and back to it: every Facebook answer of the host. */
    private static void facebookThroughTheHub() throws IOException {
        tapPoint(DESIGN_W / 2, MULTIPLAYER_Y);
        seconds(0.5);
        check(Utility.count("LogFlurryEvent(Open Multiplayer)") == 1, "to the multiplayer hub");

        // Cancelled: the hub takes taps again.
        long first = startFacebookLogin(1);
        check(first != 0, "a screen handle");
        Quorvix.faceBookLoginCancel(first);
        frames(2);

        // Answers for a handle already answered, or never given, change nothing; arrays with
        // holes and missing arrays are read as far as they go.
        Quorvix.getUserInfo("Ada", "1", "female", "", "", "", "", first);
        Quorvix.faceBookLoginCancel(first + 7777);
        FBConnect.addNoNetworkDialogForFacebookCommmonScreen(first);
        FBConnect.addDialogIfFreindlistIsNull(-1);
        FBConnect.addFriendsList(new String[] {"A", null, "C"}, null, new String[0], new String[] {"x"}, first);
        FBConnect.addFriendsList(null, null, null, null, 0);
        frames(2);

        // A profile without a name stops the login like a cancel.
        long second = startFacebookLogin(2);
        check(second != 0 && second != first, "a new handle per request");
        Quorvix.getUserInfo("", "1000123", "female", "https://graph.test/1000123/picture", "", "", "", second);
        frames(2);
        check(!settingsText().contains("1000123"), "nothing stored for a nameless profile");

        // No network: the hub's "Failed" dialog, closed by its button.
        long third = startFacebookLogin(3);
        FBConnect.addNoNetworkDialogForFacebookCommmonScreen(third);
        seconds(0.5);  // shown at the next frame, then it grows in
        long newGames = Utility.count("LogFlurryEvent(Open New Game - MultiPlayer)");
        tapPoint(NEW_GAME_X, NEW_GAME_Y);
        check(Utility.count("LogFlurryEvent(Open New Game - MultiPlayer)") == newGames, "the dialog blocks the hub");
        tapPoint(DESIGN_W / 2, DIALOG_OK_Y);
        seconds(0.3);

        // The friend lists, four arrays: the two friends with the game go to the friend file.
        long fourth = startFacebookLogin(4);
        Path friends = data.resolve("FacebookFrdList.json");
        check(!Files.exists(friends), "no friend file yet");
        FBConnect.addFriendsList(new String[] {"Nia", "Noa \uD83D\uDE00", "Ned"}, new String[] {"n1", "n2", "n3"},
                                 new String[] {"Ian", "Iva"}, new String[] {"i1", "i2\u00e9"}, fourth);
        String friendFile = Files.exists(friends) ? new String(Files.readAllBytes(friends), StandardCharsets.UTF_8) : "";
        check(friendFile.contains("\"FrindList\"") && friendFile.indexOf("\"i1\"") > 0
                && friendFile.indexOf("\"i2\u00e9\"") > friendFile.indexOf("\"i1\"") && !friendFile.contains("n1"),
              "the installed friends in the friend file: " + friendFile);
        frames(2);  // the server check goes out (and fails: no server)
        KiteSurfaceView.handleBackButton();  // the hub waits on: leave it for the game-mode screen
        seconds(0.5);
        tapPoint(DESIGN_W / 2, MULTIPLAYER_Y);
        seconds(0.5);
        check(Utility.count("LogFlurryEvent(Open Multiplayer)") == 2, "to a fresh hub");

        // The profile: the server sign-in starts with the Facebook id as the account.
        long fifth = startFacebookLogin(5);
        Quorvix.getUserInfo("Ada Lovelace", "1000123", "female", "https://graph.test/1000123/picture", "push-1",
                            "x", "y", fifth);
        // One frame: the sign-in goes out; its answer (a failed transfer, no server) can come
        // no sooner than the next frame's start, and then puts the identity before it back.
        frames(1);
        String settings = settingsText();
        check(settings.contains("\"1000123\"") && settings.contains("https://graph.test/1000123/picture"),
              "the interim identity stored: " + settings);
        KiteSurfaceView.handleBackButton();
        seconds(0.5);
        check(Utility.count("logoutOfFB()") == 0, "no Facebook logout on the way");
    }

    public static void main(String[] args) throws Exception {
        resources = Paths.get(System.getProperty("qv.resources"));
        data = Files.createTempDirectory("quorvix-jvm");
        check(Files.isDirectory(resources.resolve("BaseResolution")), "resources at " + resources);

        System.loadLibrary("quorvix");
        KiteRenderer.nativeSetResourceRoot(resources.toString());
        KiteRenderer.nativeSetDataDir(data.toString());
        KiteRenderer.nativeSetFixedFrameTime(1f / 60);
        KiteActivity.setAdHeight(84);

        KiteRenderer.nativeInit(W, H);
        check(Utility.count("ChangeFlurryuserId(quorvixquestdefault)") == 1, "analytics user id at launch");
        frames(1);
        check(Utility.count("ShowAd(false)") == 1, "the launch screen hides the banner");

        com.quibbix.quorvixquest.push.IntentReceiver.setAndroidPushId("jvm-push-1");
        String settings = new String(Files.readAllBytes(data.resolve("settings.json")), StandardCharsets.UTF_8);
        check(settings.contains("jvm-push-1"), "push id stored and flushed: " + settings);

        // A second surface (context lost and made again) keeps the game where it is.
        KiteRenderer.nativeInit(W, H);
        check(Utility.count("ChangeFlurryuserId(quorvixquestdefault)") == 1, "no second launch");

        seconds(1.3);  // splash, fade: the title screen
        check(Utility.count("ShowAd(false)") == 2, "the title screen hides the banner");
        // Opened from a notification once the launch screen has gone: nothing changes.
        KiteActivity.CallMultiPlayerOnNotification();
        seconds(0.5);
        check(Utility.count("ShowAd(true)") == 0, "a late notification start stays on the title screen");
        tapPoint(DESIGN_W / 2, DESIGN_H / 2);
        check(Utility.count("LogFlurryEvent(Start Game)") == 1, "title tap");
        seconds(1.8);
        check(Utility.count("ShowAd(false)") == 3, "the game-mode screen hides the banner");

        facebookThroughTheHub();

        // Back key: the exit confirmation blocks the screen below.
        float spX = DESIGN_W / 2, spY = DESIGN_H / 2 - 270;  // single player: 170 below the centre, 100 more here
        KiteSurfaceView.handleBackButton();
        seconds(0.5);
        tapPoint(spX, spY);
        check(Utility.count("LogFlurryEvent(Open Singleplayer)") == 0, "blocked by the exit confirmation");

        // "no": bottom centre 100 points left of the picture's and 20 above it.
        float[] pic = pictureSize("ResultScreen/hw_did_u_fare_popup.png");
        float[] no = pictureSize("no_btn.png");
        float picLeft = DESIGN_W / 2 - pic[0] / 2, picBottom = DESIGN_H / 2 - pic[1] / 2;
        tapPoint(picLeft + pic[0] / 2 - 100, picBottom + 20 + no[1] / 2);
        seconds(0.2);
        tapPoint(spX, spY);
        check(Utility.count("LogFlurryEvent(Open Singleplayer)") == 1, "cancelled: the single player button works again");
        seconds(1.0);  // the chapter selection slides in
        long bannerHides = Utility.count("ShowAd(false)");

        // A host that renders on demand: the settled screen draws nothing until touched.
        for (int i = 0; i < 60; i++) KiteRenderer.nativeRenderIfChanged();
        check(!KiteRenderer.nativeRenderIfChanged(), "a settled screen is not drawn again");
        check(KiteRenderer.nativeSecondsUntilNextFrame() < 0, "a settled screen waits for input");
        KiteRenderer.nativeTouchesBegin(0, 2, H / 2f);
        KiteRenderer.nativeTouchesEnd(0, 2, H / 2f);
        check(KiteRenderer.nativeRenderIfChanged(), "a touch draws the next frame");

        // Background saves the progress; foreground brings the game back.
        Path levelData = data.resolve("activegames.json");
        KiteRenderer.nativeOnPause();
        check(Files.exists(levelData), "progress saved on pause");
        Files.delete(levelData);
        KiteRenderer.nativeOnResume();
        frames(2);

        // The store's answers come through their own natives. With no shop open they find
        // nothing to change, an unknown product is ignored, and a bought pack is credited
        // and saved at once.
        InAppPurchaseHelper.removeActivityIndicator();
        InAppPurchaseHelper.addDialogIfNoAccountExists();
        InAppPurchaseHelper.resetCanTouchOtherButton();
        InAppPurchaseHelper.addNoNetworkMessage();
        InAppPurchaseHelper.getCoinsFromMarket("com.quibbix.quorvixquest.unknown");
        frames(2);
        check(!Files.exists(levelData), "an unknown product changes nothing");
        InAppPurchaseHelper.getCoinsFromMarket("com.quibbix.quorvixquest.1000coinsnew1");
        check(Files.exists(levelData)
                && new String(Files.readAllBytes(levelData), StandardCharsets.UTF_8).contains("\"coins\": 1100"),
              "a bought pack is credited and saved at once");
        check(Utility.count("LogFlurryEvent(BuyCoins 1000)") == 1, "the purchase is logged");
        frames(2);

        KiteActivity.removeLevelEndBlockingLayer();
        com.vexlo.quorvix.Quorvix.updateCoinsCount();
        com.quibbix.quorvixquest.push.IntentReceiver.callRefreshWhenPokeReceived();
        frames(2);

        // The game's own back entry, then "yes": saved and closed.
        com.quibbix.quorvixquest.Quorvix.handleBackButton();
        seconds(0.5);
        float[] yes = pictureSize("yes_btn.png");
        tapPoint(picLeft + pic[0] / 2 + 100, picBottom + 20 + yes[1] / 2);
        check(Files.exists(levelData), "progress saved on exit");
        check(Utility.count("ShowAd(false)") == bannerHides, "no screen change behind the exit confirmation");
        check(Utility.count("LogFlurryEvent(Open MixBag1)") == 0, "the chapter buttons stay blocked");
        frames(3);  // the director has ended: frames do nothing

        List<String> calls = Utility.calls();
        check(!calls.isEmpty(), "host calls recorded");
        deleteTree(data);
        if (failures == 0) {
            System.out.println("jni game host: all " + checks + " checks passed");
        } else {
            System.out.println("jni game host: " + failures + " of " + checks + " checks FAILED");
            System.exit(1);
        }
    }
}
