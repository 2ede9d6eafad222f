// The script block of the remoting movie: its document class connects a
// NetConnection to the gateway the test serves, sends a header and two
// calls with Responders in its first frame, and records what comes back:
// the echoed object graph, the gateway's refusal, a header sent to the
// client and the failures of a second connection as "netStatus".
@init(classes)
script {
package {
    import zinth.display.Sprite;
    import zinth.events.NetStatusEvent;

    public class RemotingClient extends Sprite {
        // Connects both connections and sends the calls.
        public function RemotingClient();
        // A Responder's result function: records what the value holds.
        public function onResult(value:Object):void;
        // A Responder's status function: records the value's code.
        public function onFault(info:Object):void;
        // The connections' "netStatus": records its code and description.
        public function onNetStatus(event:NetStatusEvent):void;
        // A header of the gateway's answer, delivered to the client.
        public function serverNote(value:Object):void;
    }
}
}
