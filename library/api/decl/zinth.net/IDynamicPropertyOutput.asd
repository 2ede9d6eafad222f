// Its index is chosen, not cited: the interface numbers follow the class
// indices, and these two interfaces take 40 and 41, below IExternalizable's
// (25) and above IEventDispatcher's (18).
@init(classes)
script {
package zinth.net {
    @index(19) @cinit(constants)
    public interface IDynamicPropertyOutput {
        @inum(40) function writeDynamicProperty(name:String, value:*):void;
    }
}
}
