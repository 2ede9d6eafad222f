// Content's proxies: one that logs every interception and forwards it to a
// target object, one that overrides only the read, and one that overrides
// only the enumeration's index step.
@init(classes)
script {
package {
    import zinth.utils.*;

    @cinit(constants)
    public class LoggingProxy extends Proxy {
        public var target:Object;
        public var log:Array;
        public function LoggingProxy(target:Object, log:Array);
        override zinth_proxy function getProperty(name:*):*;
        override zinth_proxy function setProperty(name:*, value:*):void;
        override zinth_proxy function callProperty(name:*, ...rest):*;
        override zinth_proxy function hasProperty(name:*):Boolean;
        override zinth_proxy function deleteProperty(name:*):Boolean;
        override zinth_proxy function getDescendants(name:*):*;
        override zinth_proxy function nextNameIndex(index:int):int;
        override zinth_proxy function nextName(index:int):String;
        override zinth_proxy function nextValue(index:int):*;
        public function declared():String;
    }

    @cinit(constants)
    public class ReadOnlyProxy extends Proxy {
        public function ReadOnlyProxy();
        override zinth_proxy function getProperty(name:*):*;
    }

    @cinit(constants)
    public class CountingProxy extends Proxy {
        public function CountingProxy();
        override zinth_proxy function nextNameIndex(index:int):int;
    }
}
}
