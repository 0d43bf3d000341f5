// What other subsystems use of the payment center: a provider's plan change (provider accounts)
// and the ledger link (owner detail).
export { BindingDialog } from './bindings/BindingDialog';
export { paymentKeys, type CommissionBinding, type CommissionPlan } from './api';
