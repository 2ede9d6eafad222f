// Membership in a peer-to-peer group over a NetConnection: posting, routing
// to the nearest member or a neighbour, and object replication. The group is
// native (a bridge to the core group); the compiled members turn properties
// and operations into numbered bridge commands.
@include("api/net/NetGroupObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Event(name="netStatus", type="zinth.events.NetStatusEvent")]
    [native(cls="NetGroupClass", instance="NetGroupObject", methods="auto")]
    [Version("10.1")]
    @index(356) @cinit(constants)
    public class NetGroup extends EventDispatcher {
        private static const kClose:uint = 0;
        private static const kPost:uint = 344;
        private static const kSendToNearest:uint = 345;
        private static const kSendToNeighbor:uint = 346;
        private static const kGetReceiveMode:uint = 347;
        private static const kSetReceiveMode:uint = 348;
        private static const kGetEstimatedMemberCount:uint = 349;
        private static const kGetNeighborCount:uint = 350;
        private static const kGetLocalCoverageFrom:uint = 353;
        private static const kGetLocalCoverageTo:uint = 354;
        private static const kGetReplicationStrategy:uint = 355;
        private static const kSetReplicationStrategy:uint = 356;
        private static const kUpdateHaveBlocks:uint = 357;
        private static const kUpdateWantBlocks:uint = 358;
        private static const kWriteRequestedBlock:uint = 359;
        private static const kDenyRequestedBlock:uint = 360;
        private static const kAddNeighbor:uint = 361;
        private static const kAddMemberHint:uint = 362;

        public function NetGroup(connection:NetConnection, groupspec:String);
        @placeholder private native function ctor(connection:NetConnection, groupspec:String):void;
        private function onStatus(info:*):void;
        public function close():void;
        private native function invoke(index:uint, ...rest):*;
        public function get replicationStrategy():String;
        public function set replicationStrategy(value:String):void;
        public function addHaveObjects(startIndex:Number, endIndex:Number):void;
        public function removeHaveObjects(startIndex:Number, endIndex:Number):void;
        public function addWantObjects(startIndex:Number, endIndex:Number):void;
        public function removeWantObjects(startIndex:Number, endIndex:Number):void;
        public function writeRequestedObject(requestID:int, object:Object):void;
        public function denyRequestedObject(requestID:int):void;
        public function get estimatedMemberCount():Number;
        public function get neighborCount():Number;
        public function get receiveMode():String;
        public function set receiveMode(mode:String):void;
        @placeholder public native function get info():NetGroupInfo;
        @placeholder public native function convertPeerIDToGroupAddress(peerID:String):String;
        @placeholder public native function get localCoverageFrom():String;
        @placeholder public native function get localCoverageTo():String;
        public function post(message:Object):String;
        public function sendToNearest(message:Object, groupAddress:String):String;
        public function sendToNeighbor(message:Object, sendMode:String):String;
        public function sendToAllNeighbors(message:Object):String;
        public function addNeighbor(peerID:String):Boolean;
        public function addMemberHint(peerID:String):Boolean;
    }
}
}
