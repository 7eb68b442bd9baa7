// A device on Apache Commons Net's FTPSClient, the FTP library of most Java and Android programs.
// Usage: java -cp commons-net.jar CommonsNetDevice.java MODE PORT LOGIN PASSWORD DOWNLOAD UPLOAD ROUNDS
// MODE: explicit-clear (PROT C), explicit-private (PROT P, the library as it comes), reusing (PROT P
// with the usual work-around that hands the control connection's TLS session, or under TLS 1.3
// its latest ticket, to each data connection), implicit-reusing (the same on implicit FTPS, TLS from the first byte). Downloads
// DOWNLOAD, then uploads its bytes as
// UPLOAD and lists /Temp, ROUNDS times, all on one connection; prints "OK", or the first
// refusal's reply and exits 2.
import org.apache.commons.net.ftp.FTP;
import org.apache.commons.net.ftp.FTPReply;
import org.apache.commons.net.ftp.FTPSClient;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.net.Socket;
import java.util.Locale;
import javax.net.ssl.SSLSession;
import javax.net.ssl.SSLSessionContext;
import javax.net.ssl.SSLSocket;

public class CommonsNetDevice {
    static class ReusingClient extends FTPSClient {
        ReusingClient(boolean implicit) {
            super(implicit);
        }

        @Override
        protected void _prepareDataSocket_(Socket socket) throws IOException {
            if (!(socket instanceof SSLSocket))
                return;
            SSLSession session = ((SSLSocket) _socket_).getSession();
            if (!session.isValid())
                return;
            SSLSessionContext context = session.getSessionContext();
            try {
                Field cacheField = context.getClass().getDeclaredField("sessionHostPortCache");
                cacheField.setAccessible(true);
                Object cache = cacheField.get(context);
                Method put = cache.getClass().getDeclaredMethod("put", Object.class, Object.class);
                Method get = cache.getClass().getDeclaredMethod("get", Object.class);
                put.setAccessible(true);
                get.setAccessible(true);
                // TLS 1.3: the latest ticket the control connection got (cached under its address);
                // TLS 1.2: the control connection's session itself.
                Object ticket = get.invoke(cache, Key(_socket_));
                put.invoke(cache, Key(socket), ticket != null ? ticket : session);
            } catch (ReflectiveOperationException e) {
                throw new IOException(e);
            }
        }

        private static String Key(Socket socket) {
            return (socket.getInetAddress().getHostAddress() + ":" + socket.getPort()).toLowerCase(Locale.ROOT);
        }
    }

    static void check(FTPSClient ftp, boolean ok, String what) {
        if (!ok) {
            System.out.println("refused " + what + ": " + ftp.getReplyString().trim());
            System.exit(2);
        }
    }

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        int port = Integer.parseInt(args[1]);
        FTPSClient ftp = mode.endsWith("reusing") ? new ReusingClient(mode.startsWith("implicit"))
                                                  : new FTPSClient(false);
        ftp.setDefaultTimeout(20000);
        ftp.setConnectTimeout(20000);
        ftp.connect("127.0.0.1", port);
        check(ftp, FTPReply.isPositiveCompletion(ftp.getReplyCode()), "connect");
        check(ftp, ftp.login(args[2], args[3]), "login");
        ftp.execPBSZ(0);
        ftp.execPROT(mode.equals("explicit-clear") ? "C" : "P");
        ftp.enterLocalPassiveMode();
        ftp.setFileType(FTP.BINARY_FILE_TYPE);
        int rounds = Integer.parseInt(args[6]);
        ByteArrayOutputStream got = new ByteArrayOutputStream();
        check(ftp, ftp.retrieveFile(args[4], got), "RETR");
        for (int round = 0; round < rounds; ++round) {
            check(ftp, ftp.storeFile(args[5], new ByteArrayInputStream(got.toByteArray())), "STOR");
            check(ftp, ftp.listNames("/Temp") != null, "NLST");
        }
        ftp.logout();
        ftp.disconnect();
        System.out.println("OK");
    }
}
