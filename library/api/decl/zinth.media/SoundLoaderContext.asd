@init(classes)
script {
package zinth.media {
    @index(94) @cinit(constants)
    public class SoundLoaderContext {
        public function SoundLoaderContext(bufferTime:Number = 1000, checkPolicyFile:Boolean = false);
        public var bufferTime:Number = 1000;
        public var checkPolicyFile:Boolean = false;
    }
}
}
