// An application block whose script talks to a server through a Socket:
// start connects and listens; once connected, the script writes a mixed
// run of integers, texts and objects (and the same into a ByteArray, to
// know how many bytes must come back); once every byte is back, it reads
// the run again and counts the values that differ.
script {
package {
    // The connection.
    public var socket:Object;
    // The values written, their bytes, the values read back wrong.
    public var values:int;
    public var bytesWritten:uint;
    public var wrong:int;
    // How far the exchange got: "connecting", "written", "echoed", or the
    // type and error id of an error event.
    public var status:String;
    // What the script was asked to write at least.
    public var bytesWanted:uint;

    // Connects to the host's port; the run is at least bytes long.
    @lazyName("zinth.net.Socket") @multiname("zinth.net.Socket") @multiname("addEventListener")
    @multiname("connect") @multiname("onConnect") @multiname("onData") @multiname("onError")
    public function start(host:String, port:int, bytes:uint):void;

    // Writes the run to the socket and to a ByteArray, then flushes.
    @lazyName("zinth.utils.ByteArray") @multiname("zinth.utils.ByteArray") @multiname("writeInt")
    @multiname("writeUTF") @multiname("writeObject") @multiname("flush") @multiname("length")
    public function onConnect(event:Object):void;

    // Once every byte is back: reads the run and counts the differences.
    @multiname("bytesAvailable") @multiname("readInt") @multiname("readUTF") @multiname("readObject")
    @multiname("close")
    public function onData(event:Object):void;

    // Keeps the error event's type and id as the status.
    @multiname("type") @multiname("errorID")
    public function onError(event:Object):void;
}
}
